#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HostObjects/EventArgs.h"
#include "OVN8/Contracts.h"

namespace HostObjects {

class EventFactory;

// One host event. The factory keeps it after the plug-in has committed or cancelled
// it; only the first of those settles it.
class Event final : public OVN8::Analytics::IDetectorEvent {
public:
    Event(EventFactory& factory, OVN8::Analytics::IDetector* sender, std::string name, uint64_t time, int32_t phase,
          bool targetsEvent);

    using OVN8::Analytics::IDetectorEvent::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    const char* GetName() const override { return name.c_str(); }
    void Commit() override;
    void Cancel() override;
    OVN8::Analytics::IEventArgsAdjuster* GetArgsAdjuster() override { return withAdjuster ? &args : nullptr; }

    bool Committed() const { return commits == 1 && cancels == 0; }
    bool Cancelled() const { return cancels == 1 && commits == 0; }

    OVN8::Analytics::IDetector* sender;
    std::string name;
    uint64_t time;
    int32_t phase;
    bool targetsEvent;
    bool withAdjuster = true;
    EventArgs args;
    int commits = 0;
    int cancels = 0;

private:
    friend class EventFactory;
    void Settle(bool committed);

    EventFactory& factory;
    // Set last: from then on the factory may free the event.
    std::atomic<bool> settled{false};
};

// Makes and keeps the events of one detector; offers a statistics sink when it has one.
class EventFactory : public OVN8::Analytics::IDetectorEventFactory {
public:
    explicit EventFactory(OVN8::Statistics::ISink* sink = nullptr) : sink(sink) {}
    ~EventFactory() override;

    using OVN8::Analytics::IDetectorEventFactory::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    // No event without a name.
    OVN8::Analytics::IDetectorEvent* CreateEvent(OVN8::Analytics::IDetector* sender, const char* name, uint64_t time,
                                                 int32_t phase) override;
    OVN8::Analytics::IDetectorEvent* CreateTargetsEvent(OVN8::Analytics::IDetector* sender, const char* name,
                                                        uint64_t time) override;

    std::vector<Event*> Events() const;
    std::vector<Event*> Events(const std::string& name) const;
    // Every event either committed or cancelled exactly once.
    bool AllSettled() const;
    int OpenEvents() const { return open.load(); }
    // Forgets every event; only once the plug-in can no longer hold one.
    void Clear();
    // Frees the settled events and keeps the open ones (long runs).
    void ForgetSettled();

    OVN8::Statistics::ISink* sink = nullptr;

protected:
    // The first commit of an event, on the thread that committed it.
    virtual void Committed(Event&) {}

private:
    friend class Event;
    Event* Make(OVN8::Analytics::IDetector* sender, const char* name, uint64_t time, int32_t phase, bool targets);

    mutable std::mutex mutex;
    std::vector<std::unique_ptr<Event>> events;
    std::atomic<int> open{0};
};

} // namespace HostObjects
