/*
 * Copies rectangles and polylines out of enumerators into plain data that does not depend on the
 * source objects. Each reader rewinds first, skips null items and gives an empty list for a null
 * enumerator.
 */
#include "HostObjects/Geometry.h"

namespace HostObjects {

std::vector<OVN8::Rect> ReadRectangles(OVN8::IRectangleEnumerator* rectangles)
{
    std::vector<OVN8::Rect> read;
    if (rectangles == nullptr)
        return read;
    rectangles->Reset();
    while (rectangles->MoveNext())
        if (auto* rectangle = rectangles->Current())
            read.push_back(rectangle->GetRectangle());
    return read;
}

std::vector<PolylineData> ReadPolylines(OVN8::IPolylineEnumerator* polylines)
{
    std::vector<PolylineData> read;
    if (polylines == nullptr)
        return read;
    polylines->Reset();
    while (polylines->MoveNext()) {
        auto* polyline = polylines->Current();
        if (polyline == nullptr)
            continue;
        PolylineData data{{}, polyline->GetKind(), polyline->IsClosed()};
        // Points have a cursor of their own; without this, a polyline walked earlier could yield
        // none. One without points is still kept.
        polyline->Reset();
        while (polyline->MoveNext())
            data.points.push_back(polyline->Current());
        read.push_back(std::move(data));
    }
    return read;
}

} // namespace HostObjects
