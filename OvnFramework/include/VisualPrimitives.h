#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "OVN8/ContractName.h"
#include "OVN8/Geometry.h"
#include "PropertiesGetterImpl.h"

namespace OVN8::VisualPrimitives {

// Geometry handed to the host, each piece with its property bag. The host only
// borrows them for the call that receives them.

class Rectangle final : public OVN8::IRectangle, public PropertiesGetterImpl<OVN8::IPropertiesGetter> {
public:
    Rectangle(double x, double y, double width, double height, Properties properties = {});

    const void* QueryContract(const char* typeName) const override;
    void* QueryContract(const char* typeName) override;
    OVN8::Rect GetRectangle() const override { return rect; }

private:
    OVN8::Rect rect;
};

class Polyline final : public OVN8::IPolyline, public PropertiesGetterImpl<OVN8::IPropertiesGetter> {
public:
    Polyline(int32_t lineKind, bool closed, std::list<OVN8::Point2d> points, Properties properties = {});
    Polyline(const Polyline&) = delete;
    Polyline& operator=(const Polyline&) = delete;

    const void* QueryContract(const char* typeName) const override;
    void* QueryContract(const char* typeName) override;
    bool MoveNext() override;
    // (-1, -1) before the first point.
    OVN8::Point2d Current() const override;
    void Reset() override { cursor = points.begin(); }
    int32_t GetKind() const override { return lineKind; }
    bool IsClosed() const override { return closed; }

private:
    int32_t lineKind;
    bool closed;
    std::list<OVN8::Point2d> points;
    std::list<OVN8::Point2d>::const_iterator cursor; // just past the current point
};

class Mask final : public OVN8::IMask, public PropertiesGetterImpl<OVN8::IPropertiesGetter> {
public:
    // Copies width x height bytes; data may be null only when that is 0.
    Mask(uint32_t width, uint32_t height, const uint8_t* data, Properties properties = {});
    // Takes the bytes over; throws std::invalid_argument unless there are exactly width x height.
    Mask(uint32_t width, uint32_t height, std::vector<uint8_t> data, Properties properties = {});

    const void* QueryContract(const char* typeName) const override;
    void* QueryContract(const char* typeName) override;
    const uint8_t* GetData() const override { return data.empty() ? nullptr : data.data(); }
    OVN8::Size GetSize() const override { return {width, height}; }

private:
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> data;
};

// Base of enumerators over visual primitives: answers the contract queries.
template <class EnumeratorInterface, class Element> class EnumeratorImpl : public EnumeratorInterface {
public:
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<EnumeratorInterface>(this, typeName);
    }
    void* QueryContract(const char* typeName) override
    {
        return const_cast<void*>(static_cast<const EnumeratorImpl*>(this)->QueryContract(typeName));
    }
};

// Owns its rectangles; fill it with Add, then hand it to the host.
class RectangleEnumerator final : public EnumeratorImpl<OVN8::IRectangleEnumerator, Rectangle> {
public:
    RectangleEnumerator() = default;

    // Appends a rectangle and puts the cursor back before the first one.
    void Add(Rectangle rectangle);

    bool MoveNext() override;
    // Null before the first rectangle.
    OVN8::IRectangle* Current() override;
    void Reset() override { cursor = 0; }
    size_t Size() const noexcept { return items.size(); }

private:
    std::vector<Rectangle> items;
    size_t cursor = 0; // just past the current rectangle
};

} // namespace OVN8::VisualPrimitives
