/*
 * Records the properties written to an event, or refuses them with codes a test has chosen. The
 * typed setters turn their argument into a property value and end in Store, which keeps it only
 * when the chosen answer is 0. Rectangles, polylines and masks are read out during the call, while
 * a multimedia buffer is kept as a handle.
 */
#include "HostKit/Properties.h"

#include "HostKit/ContractBase.h"

namespace HostKit {

RecordingArgs::~RecordingArgs() = default;

const void* RecordingArgs::QueryContract(const char* typeName) const
{
    return Answers<RecordingArgs, OVN8::Analytics::IEventArgsAdjuster>::Query(this, typeName);
}

int32_t RecordingArgs::Store(const char* name, PropertyValue value)
{
    const std::string key = name ? name : "";
    auto chosen = answers.find(key);
    // An answer for this name overrides the general one, even when it is 0. With answers {"Json",
    // 10} and answer 0, Json is refused with 10 and other names are stored.
    const int32_t result = chosen != answers.end() ? chosen->second : answer;
    if (result != 0)
        return result;
    // Only the first successful write adds to order; a rewrite replaces the value but keeps its
    // place.
    if (values.count(key) == 0)
        order.push_back(key);
    values.insert_or_assign(key, std::move(value));
    return 0;
}

int32_t RecordingArgs::SetValue(const char* name, bool value)
{
    return Store(name, value);
}

int32_t RecordingArgs::SetValue(const char* name, int32_t value)
{
    return Store(name, value);
}

int32_t RecordingArgs::SetValue(const char* name, double value)
{
    return Store(name, value);
}

int32_t RecordingArgs::SetValue(const char* name, const char* value)
{
    return Store(name, std::string(value ? value : ""));
}

int32_t RecordingArgs::SetRectangleArray(const char* name, OVN8::IRectangleEnumerator* value)
{
    return Store(name, RectangleList{HostObjects::ReadRectangles(value)});
}

int32_t RecordingArgs::SetMask(const char* name, OVN8::IMask* value)
{
    MaskData mask;
    // A null mask is stored as a default MaskData, and null data keeps the size with no bytes. The
    // copy expects width * height bytes without row padding.
    if (value != nullptr) {
        mask.size = value->GetSize();
        const uint8_t* data = value->GetData();
        if (data != nullptr)
            mask.data.assign(data, data + static_cast<size_t>(mask.size.width) * mask.size.height);
    }
    return Store(name, std::move(mask));
}

int32_t RecordingArgs::SetPolylineArray(const char* name, OVN8::IPolylineEnumerator* value)
{
    return Store(name, PolylineList{HostObjects::ReadPolylines(value)});
}

int32_t RecordingArgs::SetMultimediaBuffer(const char* name, OVN8::MFF::IMultimediaBuffer* value)
{
    // The adjuster takes ownership whatever it answers; the kit's buffers outlive
    // their release, so the record can still be read afterwards.
    const int32_t result = Store(name, BufferHandle{value});
    if (value != nullptr)
        value->Release();
    return result;
}

// With no value given, a Flag marks the name as present.
int32_t RecordingArgs::SetValue(const char* name)
{
    return Store(name, Flag{});
}

} // namespace HostKit
