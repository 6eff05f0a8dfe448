#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "OVN8/Contracts.h"

namespace OvnHost {

// Properties set on an event or a target, kept as JSON members.
class EventArgs : public OVN8::Analytics::IEventArgsAdjuster {
public:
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

    Json::Value properties{Json::objectValue};
    // Targets of a target list handed over as a multimedia buffer.
    Json::Value targets{Json::arrayValue};

private:
    int32_t Store(const char* name, Json::Value value);
};

// What the host keeps of one committed event.
struct EventRecord {
    std::string name;
    uint64_t time = 0;
    int32_t phase = 0;
    bool targetsEvent = false;
    Json::Value properties;
    Json::Value targets;
};

class EventFactory;

class HostEvent final : public OVN8::Analytics::IDetectorEvent {
public:
    HostEvent(EventFactory& factory, std::string name, uint64_t time, int32_t phase, bool targetsEvent)
        : factory(factory), name(std::move(name)), time(time), phase(phase), targetsEvent(targetsEvent)
    {
    }
    using OVN8::Analytics::IDetectorEvent::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    const char* GetName() const override { return name.c_str(); }
    void Commit() override;
    void Cancel() override;
    OVN8::Analytics::IEventArgsAdjuster* GetArgsAdjuster() override { return &args; }

private:
    EventFactory& factory;
    std::string name;
    uint64_t time;
    int32_t phase;
    bool targetsEvent;
    EventArgs args;
    bool settled = false;
};

// Creates events for one detector; a committed event goes to the handler. The
// event object frees itself once it is committed or cancelled.
class EventFactory final : public OVN8::Analytics::IDetectorEventFactory {
public:
    using Handler = std::function<void(EventRecord&&)>;
    EventFactory(Handler handler, OVN8::Statistics::ISink* sink) : handler(std::move(handler)), sink(sink) {}
    ~EventFactory() override;
    using OVN8::Analytics::IDetectorEventFactory::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    OVN8::Analytics::IDetectorEvent* CreateEvent(OVN8::Analytics::IDetector* sender, const char* name, uint64_t time,
                                                 int32_t phase) override;
    OVN8::Analytics::IDetectorEvent* CreateTargetsEvent(OVN8::Analytics::IDetector* sender, const char* name,
                                                        uint64_t time) override;
    int OpenEvents() const { return open.load(); }
    // Frees the events settled so far; called between two Receive calls, when the
    // plug-in no longer holds them.
    void Collect();

private:
    friend class HostEvent;
    void Settle(HostEvent* event, EventRecord* committed);

    Handler handler;
    OVN8::Statistics::ISink* sink;
    std::atomic<int> open{0};
    std::mutex mutex;
    std::vector<std::unique_ptr<HostEvent>> settled;
};

} // namespace OvnHost
