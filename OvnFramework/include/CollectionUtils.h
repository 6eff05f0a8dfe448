#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "OVN8/ContractName.h"
#include "OVN8/Geometry.h"

namespace OVN8::CollectionUtils {

// Plain copies of host geometry, kept by a detector between calls.

class Rectangle final : public OVN8::IRectangle {
public:
    Rectangle(double x, double y, double width, double height) noexcept : rect{x, y, width, height} {}
    explicit Rectangle(const OVN8::IRectangle& source) : rect(source.GetRectangle()) {}

    using OVN8::IRectangle::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    OVN8::Rect GetRectangle() const override { return rect; }

private:
    OVN8::Rect rect;
};

class Polyline final : public OVN8::IPolyline {
public:
    Polyline(int32_t lineKind, bool closed, std::vector<OVN8::Point2d> points);
    // Copies the points the source enumerates after a Reset.
    explicit Polyline(OVN8::IPolyline& source);

    using OVN8::IPolyline::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    bool MoveNext() override;
    // (-1, -1) before the first point.
    OVN8::Point2d Current() const override;
    void Reset() override { index = -1; }
    int32_t GetKind() const override { return lineKind; }
    bool IsClosed() const override { return closed; }

    const std::vector<OVN8::Point2d>& GetPoints() const noexcept { return points; }

private:
    int32_t lineKind;
    bool closed;
    std::vector<OVN8::Point2d> points;
    int32_t index = -1;
};

// Geometry keyed by element id (ascending byte order); enumerates itself. A new
// collection has its cursor at the end: Reset before walking it.
template <class EnumeratorInterface, class Element, class ElementInterface>
class GeometryCollection final : public EnumeratorInterface {
public:
    GeometryCollection() : cursor(items.end()) {}
    GeometryCollection(const GeometryCollection&) = delete;
    GeometryCollection& operator=(const GeometryCollection&) = delete;

    using EnumeratorInterface::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<EnumeratorInterface>(this, typeName);
    }

    bool MoveNext() override
    {
        if (cursor == items.end())
            return false;
        ++cursor;
        return true;
    }
    ElementInterface* Current() override
    {
        if (cursor == items.begin())
            return nullptr;
        return &std::prev(cursor)->second;
    }
    void Reset() override { cursor = items.begin(); }

    // Inserts or replaces the element of this id.
    void Set(const std::string& id, Element element) { items.insert_or_assign(id, std::move(element)); }
    // Removing elements puts the cursor at the end, so it never points at a removed one.
    void Erase(const std::string& id)
    {
        if (items.erase(id) != 0)
            cursor = items.end();
    }
    const Element* Find(const std::string& id) const
    {
        auto found = items.find(id);
        return found != items.end() ? &found->second : nullptr;
    }
    const std::map<std::string, Element>& Items() const noexcept { return items; }
    size_t Size() const noexcept { return items.size(); }
    bool Empty() const noexcept { return items.empty(); }

private:
    std::map<std::string, Element> items;
    typename std::map<std::string, Element>::iterator cursor; // just past the current element
};

using RectangleCollection = GeometryCollection<OVN8::IRectangleEnumerator, Rectangle, OVN8::IRectangle>;
using PolylineCollection = GeometryCollection<OVN8::IPolylineEnumerator, Polyline, OVN8::IPolyline>;

} // namespace OVN8::CollectionUtils
