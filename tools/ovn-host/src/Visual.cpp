#include "Visual.h"

#include <cstdio>
#include <cstring>

#include "Contract.h"

namespace OvnHost {

namespace {
constexpr int32_t kOk = 0;
constexpr int32_t kNotFound = 5;
constexpr int32_t kWrongType = 7;
constexpr int32_t kNullArgument = 10;
constexpr int32_t kBufferTooSmall = 11;
} // namespace

const void* ElementProperties::QueryContract(const char* typeName) const
{
    return AnswerContract<ElementProperties, OVN8::IPropertiesGetter>(this, typeName);
}

int32_t ElementProperties::GetValue(const char* name, char* buffer, uint32_t* length)
{
    if (name == nullptr || length == nullptr)
        return kNullArgument;
    if (std::strcmp(name, "id") != 0)
        return std::strcmp(name, "is_alive") == 0 ? kWrongType : kNotFound;
    const auto needed = static_cast<uint32_t>(id.size() + 1);
    if (buffer == nullptr || *length < needed) {
        *length = needed;
        return kBufferTooSmall;
    }
    std::memcpy(buffer, id.c_str(), needed);
    *length = needed;
    return kOk;
}

int32_t ElementProperties::GetValue(const char* name, int32_t* out)
{
    return name == nullptr || out == nullptr ? kNullArgument : kNotFound;
}

int32_t ElementProperties::GetValue(const char* name, bool* out)
{
    if (name == nullptr || out == nullptr)
        return kNullArgument;
    if (std::strcmp(name, "is_alive") != 0)
        return std::strcmp(name, "id") == 0 ? kWrongType : kNotFound;
    *out = true;
    return kOk;
}

int32_t ElementProperties::GetValue(const char* name, double* out)
{
    return name == nullptr || out == nullptr ? kNullArgument : kNotFound;
}

const void* VisualPolyline::QueryContract(const char* typeName) const
{
    if (OVN8::IsContract<OVN8::IPropertiesGetter>(typeName))
        return static_cast<const OVN8::IPropertiesGetter*>(&properties);
    return AnswerContract<VisualPolyline, OVN8::IPolyline>(this, typeName);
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

PolylineList::PolylineList(const std::vector<std::vector<OVN8::Point2d>>& lines)
{
    items.reserve(lines.size());
    for (size_t index = 0; index < lines.size(); ++index) {
        // Zero-padded ids keep the host's order in the plug-in's id order.
        char id[24];
        std::snprintf(id, sizeof id, "%04zu", index);
        items.emplace_back(id, lines[index]);
    }
}

const void* PolylineList::QueryContract(const char* typeName) const
{
    return AnswerContract<PolylineList, OVN8::IPolylineEnumerator>(this, typeName);
}

bool PolylineList::MoveNext()
{
    if (cursor + 1 >= static_cast<long>(items.size())) {
        cursor = static_cast<long>(items.size());
        return false;
    }
    ++cursor;
    return true;
}

OVN8::IPolyline* PolylineList::Current()
{
    if (cursor < 0 || cursor >= static_cast<long>(items.size()))
        return nullptr;
    return &items[static_cast<size_t>(cursor)];
}

} // namespace OvnHost
