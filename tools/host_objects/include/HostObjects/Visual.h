/*
 * Offers host polylines, each with a bag of named properties, and an enumerator over them through
 * the OVN8 contracts. A reader steps the enumerator, walks each polyline's points with MoveNext
 * and Current, and reaches the properties by querying the polyline for IPropertiesGetter. Polyline
 * and enumerator each hold a single cursor, so two readers walking the same object would disturb
 * each other.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "HostObjects/Cursor.h"
#include "OVN8/Contracts.h"

namespace HostObjects {

// Property bag of a host visual element: string values answer with the two-call
// protocol (11 and the needed length, then 0), other types directly.
class PropertyBag : public OVN8::IPropertiesGetter {
public:
    using Value = std::variant<std::string, int32_t, bool, double>;
    using OVN8::IPropertiesGetter::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    int32_t GetValue(const char* name, char* buffer, uint32_t* length) override;
    int32_t GetValue(const char* name, int32_t* out) override;
    int32_t GetValue(const char* name, bool* out) override;
    int32_t GetValue(const char* name, double* out) override;

    // The stored alternative decides which GetValue overload succeeds: there is no conversion, so
    // an int32_t entry read as a double answers 7.
    std::map<std::string, Value> values;
};

// A host polyline element with its property bag ("id", "is_alive", ...).
class VisualPolyline final : public OVN8::IPolyline {
public:
    VisualPolyline(std::string id, std::vector<OVN8::Point2d> points, bool alive = true, int32_t kind = 0,
                   bool closed = true);

    const void* QueryContract(const char* typeName) const override;
    void* QueryContract(const char* typeName) override;
    bool MoveNext() override { return cursor.MoveNext(points.size()); }
    OVN8::Point2d Current() const override;
    void Reset() override { cursor.Reset(); }
    int32_t GetKind() const override { return kind; }
    bool IsClosed() const override { return closed; }

    std::vector<OVN8::Point2d> points;
    int32_t kind;
    bool closed;
    PropertyBag properties;
    // When false, such a query goes on to the polyline's own IPolyline answer instead of reaching
    // the bag.
    bool offerProperties = true; // answers IPropertiesGetter queries

private:
    Cursor cursor;
};

// Enumerates polylines someone else owns.
class PolylineEnumerator final : public OVN8::IPolylineEnumerator {
public:
    PolylineEnumerator() = default;
    explicit PolylineEnumerator(std::vector<OVN8::IPolyline*> items) : items(std::move(items)) {}
    using OVN8::IPolylineEnumerator::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    bool MoveNext() override { return cursor.MoveNext(items.size()); }
    // Null unless the cursor stands on an item, so items is not indexed before the first MoveNext
    // or past the end.
    OVN8::IPolyline* Current() override { return cursor.IsOn(items.size()) ? items[cursor.Index()] : nullptr; }
    void Reset() override { cursor.Reset(); }

    // Borrowed pointers: they must outlive their use here, and destroying the enumerator deletes
    // none of them.
    std::vector<OVN8::IPolyline*> items;

private:
    Cursor cursor;
};

} // namespace HostObjects
