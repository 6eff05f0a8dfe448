#include "HostEvents.h"

#include <memory>

#include "Contract.h"
#include "HostObjects/Geometry.h"

namespace OvnHost {

namespace {
Json::Value RectJson(const OVN8::Rect& rect)
{
    Json::Value value(Json::arrayValue);
    value.append(rect.x);
    value.append(rect.y);
    value.append(rect.width);
    value.append(rect.height);
    return value;
}

Json::Value TargetsJson(OVN8::Analytics::ITargetEnumerator* enumerator)
{
    Json::Value list(Json::arrayValue);
    enumerator->Reset();
    while (enumerator->MoveNext()) {
        auto* target = OVN8::QueryAs<OVN8::Analytics::ITarget>(enumerator->Current());
        if (target == nullptr)
            continue;
        Json::Value item;
        item["id"] = target->GetId();
        item["parentId"] = target->GetParentId();
        item["class"] = target->GetObjectClass();
        item["lifeState"] = target->GetLifeState();
        item["confidence"] = target->GetConfidence();
        item["rect"] = RectJson(target->GetRect());
        if (auto* args = OVN8::QueryAs<EventArgs>(target); args != nullptr && !args->properties.empty())
            item["properties"] = args->properties;
        list.append(item);
    }
    return list;
}
} // namespace

const void* EventArgs::QueryContract(const char* typeName) const
{
    return AnswerContract<EventArgs, OVN8::Analytics::IEventArgsAdjuster, EventArgs>(this, typeName);
}

int32_t EventArgs::Store(const char* name, Json::Value value)
{
    if (name == nullptr)
        return 10;
    properties[name] = std::move(value);
    return 0;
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
    if (value == nullptr)
        return 10;
    return Store(name, value);
}

int32_t EventArgs::SetRectangleArray(const char* name, OVN8::IRectangleEnumerator* value)
{
    Json::Value list(Json::arrayValue);
    for (const auto& rectangle : HostObjects::ReadRectangles(value))
        list.append(RectJson(rectangle));
    return Store(name, list);
}

int32_t EventArgs::SetMask(const char* name, OVN8::IMask* value)
{
    Json::Value mask;
    if (value != nullptr) {
        mask["width"] = value->GetSize().width;
        mask["height"] = value->GetSize().height;
    }
    return Store(name, mask);
}

int32_t EventArgs::SetPolylineArray(const char* name, OVN8::IPolylineEnumerator* value)
{
    Json::Value list(Json::arrayValue);
    for (const auto& polyline : HostObjects::ReadPolylines(value)) {
        Json::Value points(Json::arrayValue);
        for (const auto& point : polyline.points) {
            Json::Value pair(Json::arrayValue);
            pair.append(point.x);
            pair.append(point.y);
            points.append(pair);
        }
        list.append(points);
    }
    return Store(name, list);
}

int32_t EventArgs::SetMultimediaBuffer(const char* name, OVN8::MFF::IMultimediaBuffer* value)
{
    // The adjuster owns the buffer whatever it answers.
    if (value == nullptr)
        return 10;
    if (auto* enumerator = OVN8::QueryAs<OVN8::Analytics::ITargetEnumerator>(value))
        targets = TargetsJson(enumerator);
    value->Release();
    return name == nullptr ? 10 : 0;
}

int32_t EventArgs::SetValue(const char* name)
{
    return Store(name, true);
}

const void* HostEvent::QueryContract(const char* typeName) const
{
    return AnswerContract<HostEvent, OVN8::Analytics::IDetectorEvent>(this, typeName);
}

void HostEvent::Commit()
{
    if (settled)
        return;
    settled = true;
    EventRecord record{name, time, phase, targetsEvent, std::move(args.properties), std::move(args.targets)};
    factory.Settle(this, &record);
}

void HostEvent::Cancel()
{
    if (settled)
        return;
    settled = true;
    factory.Settle(this, nullptr);
}

EventFactory::~EventFactory() = default;

const void* EventFactory::QueryContract(const char* typeName) const
{
    if (sink != nullptr && OVN8::IsContract<OVN8::Statistics::ISink>(typeName))
        return sink;
    return AnswerContract<EventFactory, OVN8::Analytics::IDetectorEventFactory>(this, typeName);
}

OVN8::Analytics::IDetectorEvent* EventFactory::CreateEvent(OVN8::Analytics::IDetector*, const char* name, uint64_t time,
                                                           int32_t phase)
{
    if (name == nullptr)
        return nullptr;
    ++open;
    return new HostEvent(*this, name, time, phase, false);
}

OVN8::Analytics::IDetectorEvent* EventFactory::CreateTargetsEvent(OVN8::Analytics::IDetector*, const char* name,
                                                                  uint64_t time)
{
    if (name == nullptr)
        return nullptr;
    ++open;
    return new HostEvent(*this, name, time, 0, true);
}

void EventFactory::Settle(HostEvent* event, EventRecord* committed)
{
    --open;
    {
        std::lock_guard lock(mutex);
        settled.emplace_back(event);
    }
    if (committed != nullptr && handler)
        handler(std::move(*committed));
}

void EventFactory::Collect()
{
    std::lock_guard lock(mutex);
    settled.clear();
}

} // namespace OvnHost
