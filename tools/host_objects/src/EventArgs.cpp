/*
 * Records the values set on an event's arguments so that the host can look at them afterwards. The
 * setters funnel into Store, which either refuses with a configured code or keeps the value under
 * its name. Rectangles, masks and polylines are first copied out of the caller's objects, and a
 * buffer that enumerates targets is also read into targets before it is released.
 */
#include "HostObjects/EventArgs.h"

#include "OVN8/ContractName.h"

namespace HostObjects {

namespace {
constexpr int32_t kOk = 0;
constexpr int32_t kNullArgument = 10;

std::vector<TargetData> ReadTargets(OVN8::Analytics::ITargetEnumerator& list)
{
    std::vector<TargetData> read;
    // Rewound before the walk so that it starts at the first target, and again after it so that
    // the next reader does too.
    list.Reset();
    while (list.MoveNext()) {
        auto* target = OVN8::QueryAs<OVN8::Analytics::ITarget>(list.Current());
        // Entries without the ITarget contract are left out, so the result can be shorter than the
        // list.
        if (target == nullptr)
            continue;
        TargetData data{target->GetId(),
                        target->GetParentId(),
                        target->GetObjectClass(),
                        target->GetLifeState(),
                        target->GetConfidence(),
                        target->GetRect(),
                        {}};
        // Works only for targets that answer the EventArgs contract; the properties of others stay
        // empty.
        if (const auto* args = OVN8::QueryAs<EventArgs>(target))
            data.properties = args->All();
        read.push_back(std::move(data));
    }
    list.Reset();
    return read;
}
} // namespace

EventArgs::~EventArgs() = default;

const void* EventArgs::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::Analytics::IEventArgsAdjuster, EventArgs>(this, typeName);
}

int32_t EventArgs::Store(const char* name, PropertyValue value)
{
    if (name == nullptr)
        return kNullArgument;
    // A code set for this name wins over the general answer: with answer 0 and answers holding 5
    // for "a", "a" is refused with 5 and not stored, while "b" is kept.
    auto chosen = answers.find(name);
    const int32_t result = chosen != answers.end() ? chosen->second : answer;
    if (result != kOk)
        return result;
    // Must run before the insertion below, which would make the count 1. Setting a, b, a leaves
    // the order a, b, with the later value for a.
    if (values.count(name) == 0)
        order.emplace_back(name);
    values.insert_or_assign(name, std::move(value));
    return kOk;
}

int32_t EventArgs::SetValue(const char* name, bool value)
{
    return Store(name, value);
}

int32_t EventArgs::SetValue(const char* name, int32_t value)
{
    return Store(name, value);
}

int32_t EventArgs::SetValue(const char* name, double value)
{
    return Store(name, value);
}

int32_t EventArgs::SetValue(const char* name, const char* value)
{
    // Checked here because building a std::string from null is undefined.
    if (value == nullptr)
        return kNullArgument;
    return Store(name, std::string(value));
}

int32_t EventArgs::SetRectangleArray(const char* name, OVN8::IRectangleEnumerator* value)
{
    // A null enumerator is stored as an empty list, not refused.
    return Store(name, RectangleList{ReadRectangles(value)});
}

int32_t EventArgs::SetMask(const char* name, OVN8::IMask* value)
{
    MaskData mask;
    // A null mask is stored as an empty one. A mask without data keeps its size but no bytes.
    if (value != nullptr) {
        mask.size = value->GetSize();
        const uint8_t* data = value->GetData();
        if (data != nullptr)
            mask.data.assign(data, data + static_cast<size_t>(mask.size.width) * mask.size.height);
    }
    return Store(name, std::move(mask));
}

int32_t EventArgs::SetPolylineArray(const char* name, OVN8::IPolylineEnumerator* value)
{
    return Store(name, PolylineList{ReadPolylines(value)});
}

int32_t EventArgs::SetMultimediaBuffer(const char* name, OVN8::MFF::IMultimediaBuffer* value)
{
    // The adjuster owns the buffer whatever it answers.
    if (value == nullptr)
        return kNullArgument;
    const int32_t result = Store(name, BufferHandle{value});
    // Targets are taken over only when the buffer was accepted, and before Release, after which
    // the buffer may be gone.
    if (result == kOk)
        if (auto* list = OVN8::QueryAs<OVN8::Analytics::ITargetEnumerator>(value))
            targets = ReadTargets(*list);
    value->Release();
    return result;
}

int32_t EventArgs::SetValue(const char* name)
{
    return Store(name, Flag{});
}

} // namespace HostObjects
