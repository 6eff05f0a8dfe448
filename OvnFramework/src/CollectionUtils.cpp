/*
 * Answers contract queries for plain geometry and walks a polyline whose points sit in a vector,
 * given directly or copied from another polyline.
 */
#include "CollectionUtils.h"

namespace OVN8::CollectionUtils {

const void* Rectangle::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::IRectangle>(this, typeName);
}

Polyline::Polyline(int32_t lineKind, bool closed, std::vector<OVN8::Point2d> points)
    : lineKind(lineKind), closed(closed), points(std::move(points))
{
}

Polyline::Polyline(OVN8::IPolyline& source) : lineKind(source.GetKind()), closed(source.IsClosed())
{
    // The source may be partly walked already; without the rewind the copy would miss points.
    source.Reset();
    while (source.MoveNext())
        points.push_back(source.Current());
}

const void* Polyline::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::IPolyline>(this, typeName);
}

bool Polyline::MoveNext()
{
    // The signed cast makes an empty list compare against -1 instead of a huge wrapped value.
    if (static_cast<int64_t>(index) >= static_cast<int64_t>(points.size()) - 1)
        return false;
    ++index;
    return true;
}

OVN8::Point2d Polyline::Current() const
{
    if (index < 0)
        return {-1.0, -1.0};
    return points[static_cast<size_t>(index)];
}

} // namespace OVN8::CollectionUtils
