#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "HostObjects/Geometry.h"
#include "OVN8/Contracts.h"

namespace HostObjects {

struct RectangleList {
    std::vector<OVN8::Rect> rectangles;
};
struct PolylineList {
    std::vector<PolylineData> polylines;
};
struct MaskData {
    std::vector<uint8_t> data;
    OVN8::Size size{};
};
// A buffer the adjuster was given; already released by the time the host reads it.
struct BufferHandle {
    OVN8::MFF::IMultimediaBuffer* buffer = nullptr;
};
struct Flag {};

using PropertyValue =
    std::variant<bool, int32_t, double, std::string, RectangleList, PolylineList, MaskData, BufferHandle, Flag>;
using PropertyMap = std::map<std::string, PropertyValue>;

// One target of a target list as the host read it when the list was handed over.
struct TargetData {
    uint32_t id = 0;
    uint32_t parentId = 0;
    int32_t objectClass = 0;
    int32_t lifeState = 0;
    double confidence = 0;
    OVN8::Rect rect{};
    PropertyMap properties; // only from targets the host made itself
};

// Records every property set through IEventArgsAdjuster, in order; a target list
// handed over as a buffer is read before it is released, since the list may free
// itself then. Each setter can be made to fail with a chosen answer.
class EventArgs : public OVN8::Analytics::IEventArgsAdjuster {
public:
    ~EventArgs() override;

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
    const PropertyMap& All() const { return values; }
    const std::vector<std::string>& Order() const { return order; }
    // Of the last target list handed over.
    const std::vector<TargetData>& Targets() const { return targets; }

    // Answer every setter returns; 0 is success.
    int32_t answer = 0;
    // Answers for single property names, overriding `answer` for them.
    std::map<std::string, int32_t> answers;

private:
    int32_t Store(const char* name, PropertyValue value);

    PropertyMap values;
    std::vector<std::string> order;
    std::vector<TargetData> targets;
};

} // namespace HostObjects
