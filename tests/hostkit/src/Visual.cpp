#include "HostKit/Visual.h"

#include <cstring>

#include "HostKit/ContractBase.h"

namespace HostKit {

namespace {
constexpr int32_t kOk = 0;
constexpr int32_t kNotFound = 5;
constexpr int32_t kWrongType = 7;
constexpr int32_t kNullArgument = 10;
constexpr int32_t kBufferTooSmall = 11;

template <class T> int32_t Read(const std::map<std::string, PropertyBag::Value>& values, const char* name, T* out)
{
    if (name == nullptr || out == nullptr)
        return kNullArgument;
    auto found = values.find(name);
    if (found == values.end())
        return kNotFound;
    const T* value = std::get_if<T>(&found->second);
    if (value == nullptr)
        return kWrongType;
    *out = *value;
    return kOk;
}
} // namespace

const void* PropertyBag::QueryContract(const char* typeName) const
{
    return Answers<PropertyBag, OVN8::IPropertiesGetter>::Query(this, typeName);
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
    const auto needed = static_cast<uint32_t>(text->size() + 1);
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
    if (offerProperties && OVN8::IsContract<OVN8::IPropertiesGetter>(typeName))
        return static_cast<const OVN8::IPropertiesGetter*>(&properties);
    return Answers<VisualPolyline, OVN8::IPolyline>::Query(this, typeName);
}

void* VisualPolyline::QueryContract(const char* typeName)
{
    return const_cast<void*>(static_cast<const VisualPolyline*>(this)->QueryContract(typeName));
}

bool VisualPolyline::MoveNext()
{
    if (cursor + 1 >= static_cast<long>(points.size())) {
        cursor = static_cast<long>(points.size());
        return false;
    }
    ++cursor;
    return true;
}

OVN8::Point2d VisualPolyline::Current() const
{
    if (cursor < 0 || cursor >= static_cast<long>(points.size()))
        return {0, 0};
    return points[static_cast<size_t>(cursor)];
}

const void* PolylineEnumerator::QueryContract(const char* typeName) const
{
    return Answers<PolylineEnumerator, OVN8::IPolylineEnumerator>::Query(this, typeName);
}

bool PolylineEnumerator::MoveNext()
{
    if (cursor + 1 >= static_cast<long>(items.size())) {
        cursor = static_cast<long>(items.size());
        return false;
    }
    ++cursor;
    return true;
}

OVN8::IPolyline* PolylineEnumerator::Current()
{
    if (cursor < 0 || cursor >= static_cast<long>(items.size()))
        return nullptr;
    return items[static_cast<size_t>(cursor)];
}

const void* RecordingAdvisor::QueryContract(const char* typeName) const
{
    return Answers<RecordingAdvisor, OVN8::Analytics::IDetectorAdvisor>::Query(this, typeName);
}

} // namespace HostKit
