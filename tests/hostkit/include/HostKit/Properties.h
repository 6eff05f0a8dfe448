#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "HostObjects/Geometry.h"
#include "OVN8/Contracts.h"

namespace HostKit {

struct RectangleList {
    std::vector<OVN8::Rect> rectangles;
};
using HostObjects::PolylineData;
struct PolylineList {
    std::vector<PolylineData> polylines;
};
struct MaskData {
    std::vector<uint8_t> data;
    OVN8::Size size{};
};
// A buffer the adjuster was given; already released by the time the test reads it.
struct BufferHandle {
    OVN8::MFF::IMultimediaBuffer* buffer = nullptr;
};
struct Flag {};

using PropertyValue =
    std::variant<bool, int32_t, double, std::string, RectangleList, PolylineList, MaskData, BufferHandle, Flag>;

// Records every property set through IEventArgsAdjuster, in order. Each setter can be
// made to fail with a chosen answer.
class RecordingArgs : public OVN8::Analytics::IEventArgsAdjuster {
public:
    ~RecordingArgs() override;

    using OVN8::Analytics::IEventArgsAdjuster::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    int32_t SetValue(const char* name, bool value) override;
    int32_t SetValue(const char* name, int32_t value) override;
    int32_t SetValue(const char* name, double value) override;
    int32_t SetValue(const char* name, const char* value) override;
    int32_t SetRectangleArray(const char* name, OVN8::IRectangleEnumerator* value) override;
    int32_t SetMask(const char* name, OVN8::IMask* value) override;
    int32_t SetPolylineArray(const char* name, OVN8::IPolylineEnumerator* value) override;
    int32_t SetMultimediaBuffer(const char* name, OVN8::MFF::IMultimediaBuffer* value) override;
    int32_t SetValue(const char* name) override;

    bool Has(const std::string& name) const { return values.count(name) != 0; }
    const PropertyValue& Get(const std::string& name) const { return values.at(name); }
    template <class T> const T& Get(const std::string& name) const { return std::get<T>(values.at(name)); }
    const std::map<std::string, PropertyValue>& All() const { return values; }
    const std::vector<std::string>& Order() const { return order; }

    // Answer every setter returns; 0 is success.
    int32_t answer = 0;
    // Answers for single property names, overriding `answer` for them.
    std::map<std::string, int32_t> answers;

private:
    int32_t Store(const char* name, PropertyValue value);

    std::map<std::string, PropertyValue> values;
    std::vector<std::string> order;
};

} // namespace HostKit
