/*
 * Implements property lookup by name and type, and the contract queries that lead from a polyline
 * to its properties. The numeric and bool getters share Read, while strings have their own path
 * because the caller supplies the buffer. Failures are told apart by code, and the checks run in a
 * fixed order: null argument, unknown name, wrong type, then buffer size.
 */
#include "HostObjects/Visual.h"

#include <cstring>

#include "OVN8/ContractName.h"

namespace HostObjects {

namespace {
constexpr int32_t kOk = 0;
constexpr int32_t kNotFound = 5;
constexpr int32_t kWrongType = 7;
constexpr int32_t kNullArgument = 10;
constexpr int32_t kBufferTooSmall = 11;

// Writes to out only on success, so after any other code the caller's variable keeps its old
// value.
template <class T> int32_t Read(const std::map<std::string, PropertyBag::Value>& values, const char* name, T* out)
{
    if (name == nullptr || out == nullptr)
        return kNullArgument;
    auto found = values.find(name);
    if (found == values.end())
        return kNotFound;
    // Matches the exact alternative: a stored true is not readable as an int32_t.
    const T* value = std::get_if<T>(&found->second);
    if (value == nullptr)
        return kWrongType;
    *out = *value;
    return kOk;
}
} // namespace

const void* PropertyBag::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::IPropertiesGetter>(this, typeName);
}

int32_t PropertyBag::GetValue(const char* name, char* buffer, uint32_t* length)
{
    if (name == nullptr || length == nullptr)
        return kNullArgument;
    auto found = values.find(name);
    if (found == values.end())
        return kNotFound;
    const auto* text = std::get_if<std::string>(&found->second);
    if (text == nullptr)
        return kWrongType;
    // Counts the terminating zero: "abc" needs 4.
    const auto needed = static_cast<uint32_t>(text->size() + 1);
    // A null buffer is how the first call asks for the size. For "abc", a length of 3 gets 11 with
    // length set to 4, and nothing is copied.
    if (buffer == nullptr || *length < needed) {
        *length = needed;
        return kBufferTooSmall;
    }
    std::memcpy(buffer, text->c_str(), needed);
    *length = needed;
    return kOk;
}

int32_t PropertyBag::GetValue(const char* name, int32_t* out)
{
    return Read(values, name, out);
}

int32_t PropertyBag::GetValue(const char* name, bool* out)
{
    return Read(values, name, out);
}

int32_t PropertyBag::GetValue(const char* name, double* out)
{
    return Read(values, name, out);
}

VisualPolyline::VisualPolyline(std::string id, std::vector<OVN8::Point2d> polylinePoints, bool alive, int32_t lineKind,
                               bool isClosed)
    : points(std::move(polylinePoints)), kind(lineKind), closed(isClosed)
{
    properties.values["id"] = std::move(id);
    properties.values["is_alive"] = alive;
}

const void* VisualPolyline::QueryContract(const char* typeName) const
{
    // The bag is a member, not a base, so its address is handed out directly and is valid only
    // while the polyline lives.
    if (offerProperties && OVN8::IsContract<OVN8::IPropertiesGetter>(typeName))
        return static_cast<const OVN8::IPropertiesGetter*>(&properties);
    return OVN8::QueryAnswer<OVN8::IPolyline>(this, typeName);
}

void* VisualPolyline::QueryContract(const char* typeName)
{
    // The cast to const selects the other overload; without it this one would call itself
    // endlessly. Removing const from the result is sound because the object was reached as
    // non-const.
    return const_cast<void*>(static_cast<const VisualPolyline*>(this)->QueryContract(typeName));
}

OVN8::Point2d VisualPolyline::Current() const
{
    // The origin is also a possible real point, so callers must rely on MoveNext's result to know
    // whether they stand on one.
    return cursor.IsOn(points.size()) ? points[cursor.Index()] : OVN8::Point2d{0, 0};
}

const void* PolylineEnumerator::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::IPolylineEnumerator>(this, typeName);
}

} // namespace HostObjects
