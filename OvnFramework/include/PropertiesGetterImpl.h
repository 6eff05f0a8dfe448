#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <boost/any.hpp>

#include "OVN8/Geometry.h"

namespace OVN8::VisualPrimitives {

using Properties = std::map<std::string, boost::any>;

// Answers of the property bag calls.
enum PropertyAnswer : int32_t {
    PropertyOk = 0,
    PropertyAbsent = 5,
    PropertyWrongType = 7,
    PropertyNullArgument = 10,
    PropertyBufferTooSmall = 11,
};

// Property bag of a visual primitive. It is a distinct sub-object: its
// QueryContract is the owning primitive's, so the bag leads back to the primitive.
template <class Interface = OVN8::IPropertiesGetter> class PropertiesGetterImpl : public Interface {
public:
    explicit PropertiesGetterImpl(Properties properties) : properties(std::move(properties)) {}

    // Text values: with a null buffer or a too small *length the needed length
    // (text plus terminating zero) is returned in *length with answer 11.
    int32_t GetValue(const char* name, char* buffer, uint32_t* length) override
    {
        if (name == nullptr || length == nullptr)
            return PropertyNullArgument;
        const boost::any* value = Find(name);
        if (value == nullptr)
            return PropertyAbsent;
        std::string_view text;
        if (const auto* owned = boost::any_cast<std::string>(value))
            text = *owned;
        else if (const auto* literal = boost::any_cast<const char*>(value); literal != nullptr && *literal != nullptr)
            text = *literal; // a map written as {"id", "text"} holds the literal's pointer
        else
            return PropertyWrongType;
        const auto needed = static_cast<uint32_t>(text.size() + 1);
        if (*length < needed) {
            *length = needed;
            return PropertyBufferTooSmall;
        }
        if (buffer == nullptr)
            return PropertyNullArgument;
        text.copy(buffer, text.size());
        buffer[text.size()] = '\0';
        *length = needed;
        return PropertyOk;
    }
    int32_t GetValue(const char* name, int32_t* out) override { return Read(name, out); }
    int32_t GetValue(const char* name, bool* out) override { return Read(name, out); }
    int32_t GetValue(const char* name, double* out) override { return Read(name, out); }

    const Properties& GetProperties() const noexcept { return properties; }

protected:
    ~PropertiesGetterImpl() override = default;

private:
    const boost::any* Find(const char* name) const
    {
        auto found = properties.find(name);
        return found != properties.end() ? &found->second : nullptr;
    }

    template <class Value> int32_t Read(const char* name, Value* out) const
    {
        if (name == nullptr || out == nullptr)
            return PropertyNullArgument;
        const boost::any* value = Find(name);
        if (value == nullptr)
            return PropertyAbsent;
        const auto* typed = boost::any_cast<Value>(value);
        if (typed == nullptr)
            return PropertyWrongType;
        *out = *typed;
        return PropertyOk;
    }

    Properties properties;
};

} // namespace OVN8::VisualPrimitives
