/*
 * Holds a rectangle, a polyline and a byte mask with their properties, and answers contract
 * queries on them by type name. Polyline and RectangleEnumerator are walked with MoveNext and
 * Current; the start position lies before the first element, so MoveNext comes first. The cursor
 * is part of the object, so two readers of one object share one position.
 */
#include "VisualPrimitives.h"

#include <iterator>
#include <stdexcept>
#include <utility>

namespace OVN8::VisualPrimitives {
namespace {

constexpr OVN8::Point2d kNoPoint{-1.0, -1.0};

} // namespace

Rectangle::Rectangle(double x, double y, double width, double height, Properties properties)
    : PropertiesGetterImpl(std::move(properties)), rect{x, y, width, height}
{
}

const void* Rectangle::QueryContract(const char* typeName) const
{
    // The bag is a separate sub-object; it leads back here.
    return OVN8::QueryAnswer<OVN8::IRectangle, OVN8::IPropertiesGetter>(this, typeName);
}

void* Rectangle::QueryContract(const char* typeName)
{
    // as_const selects the const overload; without it this function would call itself without end.
    return const_cast<void*>(std::as_const(*this).QueryContract(typeName));
}

// The cursor is taken from this->points, as the plain name is the parameter already moved from.
// This needs points declared before cursor in the class.
Polyline::Polyline(int32_t lineKind, bool closed, std::list<OVN8::Point2d> points, Properties properties)
    : PropertiesGetterImpl(std::move(properties)), lineKind(lineKind), closed(closed), points(std::move(points)),
      cursor(this->points.begin())
{
}

const void* Polyline::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::IPolyline, OVN8::IPropertiesGetter>(this, typeName);
}

void* Polyline::QueryContract(const char* typeName)
{
    return const_cast<void*>(std::as_const(*this).QueryContract(typeName));
}

bool Polyline::MoveNext()
{
    if (cursor == points.end())
        return false;
    ++cursor;
    return true;
}

OVN8::Point2d Polyline::Current() const
{
    // Before the first MoveNext, and for an empty list, the answer is (-1, -1). After the last
    // point the cursor stays at end(), so that point remains current.
    if (cursor == points.begin())
        return kNoPoint;
    return *std::prev(cursor);
}

Mask::Mask(uint32_t width, uint32_t height, const uint8_t* bytes, Properties properties)
    : PropertiesGetterImpl(std::move(properties)), width(width), height(height)
{
    // Widened before multiplying: 65536 x 65536 would be 0 in 32 bits. With a zero size, null
    // bytes are accepted.
    const size_t size = static_cast<size_t>(width) * height;
    if (size == 0)
        return;
    if (bytes == nullptr)
        throw std::invalid_argument("Mask: no data for a non-empty mask");
    data.assign(bytes, bytes + size);
}

Mask::Mask(uint32_t width, uint32_t height, std::vector<uint8_t> bytes, Properties properties)
    : PropertiesGetterImpl(std::move(properties)), width(width), height(height), data(std::move(bytes))
{
    if (data.size() != static_cast<size_t>(width) * height)
        throw std::invalid_argument("Mask: data size differs from width x height");
}

const void* Mask::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::IMask, OVN8::IPropertiesGetter>(this, typeName);
}

void* Mask::QueryContract(const char* typeName)
{
    return const_cast<void*>(std::as_const(*this).QueryContract(typeName));
}

void RectangleEnumerator::Add(Rectangle rectangle)
{
    items.push_back(std::move(rectangle));
    Reset();
}

bool RectangleEnumerator::MoveNext()
{
    if (cursor >= items.size())
        return false;
    ++cursor;
    return true;
}

OVN8::IRectangle* RectangleEnumerator::Current()
{
    if (cursor == 0 || cursor > items.size())
        return nullptr;
    // The cursor counts from 1: at 3 it gives items[2]. The enumerator keeps ownership of the
    // item.
    return &items[cursor - 1];
}

} // namespace OVN8::VisualPrimitives
