#pragma once

#include <deque>
#include <vector>

#include "HostObjects/Visual.h"
#include "OVN8/Contracts.h"

namespace OvnHost {

// Visual elements of one setting: alive, closed polylines of normalised points.
class PolylineList final {
public:
    explicit PolylineList(const std::vector<std::vector<OVN8::Point2d>>& lines);
    OVN8::IPolylineEnumerator* Elements() { return &elements; }

private:
    std::deque<HostObjects::VisualPolyline> lines;
    HostObjects::PolylineEnumerator elements;
};

} // namespace OvnHost
