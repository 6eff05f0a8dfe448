#include "Visual.h"

#include <cstdio>

namespace OvnHost {

PolylineList::PolylineList(const std::vector<std::vector<OVN8::Point2d>>& points)
{
    for (size_t index = 0; index < points.size(); ++index) {
        // Zero-padded ids keep the host's order in the plug-in's id order.
        char id[24];
        std::snprintf(id, sizeof id, "%04zu", index);
        elements.items.push_back(&lines.emplace_back(id, points[index]));
    }
}

} // namespace OvnHost
