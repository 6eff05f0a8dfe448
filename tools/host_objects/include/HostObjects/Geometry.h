#pragma once

#include <cstdint>
#include <vector>

#include "OVN8/Contracts.h"

namespace HostObjects {

struct PolylineData {
    std::vector<OVN8::Point2d> points;
    int32_t kind = 0;
    bool closed = false;
};

// What a plug-in hands over in an enumerator, read from its start; null reads as empty.
std::vector<OVN8::Rect> ReadRectangles(OVN8::IRectangleEnumerator* rectangles);
std::vector<PolylineData> ReadPolylines(OVN8::IPolylineEnumerator* polylines);

} // namespace HostObjects
