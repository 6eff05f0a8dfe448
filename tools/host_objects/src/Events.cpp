/*
 * Creates detector events and keeps them for the host to examine. The factory owns each event from
 * Make until Clear or ForgetSettled, and the pointers it hands out are good only that long. The
 * first Commit or Cancel settles an event: a commit is passed to the factory, then the open count
 * drops and the event is marked settled. The mutex guards the factory's list of events.
 */
#include "HostObjects/Events.h"

#include <algorithm>

#include "OVN8/ContractName.h"

namespace HostObjects {

Event::Event(EventFactory& owner, OVN8::Analytics::IDetector* sender, std::string name, uint64_t time, int32_t phase,
             bool targetsEvent)
    : sender(sender), name(std::move(name)), time(time), phase(phase), targetsEvent(targetsEvent), factory(owner)
{
}

const void* Event::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::Analytics::IDetectorEvent>(this, typeName);
}

void Event::Commit()
{
    ++commits;
    // Only the first call of either kind settles. A Commit followed by a Cancel raises the sum to
    // 2, so the open count does not drop twice, yet both calls stay on record.
    if (commits + cancels == 1)
        Settle(true);
}

void Event::Cancel()
{
    ++cancels;
    if (commits + cancels == 1)
        Settle(false);
}

void Event::Settle(bool committed)
{
    if (committed)
        factory.Committed(*this);
    --factory.open;
    // Set last: once it is true, ForgetSettled on another thread may destroy this event, so
    // nothing after it may touch a member.
    settled.store(true);
}

EventFactory::~EventFactory() = default;

const void* EventFactory::QueryContract(const char* typeName) const
{
    // The sink is another object: offered only while there is one.
    if (sink != nullptr && OVN8::IsContract<OVN8::Statistics::ISink>(typeName))
        return static_cast<const OVN8::Statistics::ISink*>(sink);
    return OVN8::QueryAnswer<OVN8::Analytics::IDetectorEventFactory>(this, typeName);
}

Event* EventFactory::Make(OVN8::Analytics::IDetector* sender, const char* name, uint64_t time, int32_t phase,
                          bool targets)
{
    // A null name yields no event, since the std::string built from it below would be undefined.
    if (name == nullptr)
        return nullptr;
    auto event = std::make_unique<Event>(*this, sender, name, time, phase, targets);
    ++open;
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    // The list holds owning pointers, so later growth moves those but not the event this address
    // refers to.
    return events.back().get();
}

OVN8::Analytics::IDetectorEvent* EventFactory::CreateEvent(OVN8::Analytics::IDetector* sender, const char* name,
                                                           uint64_t time, int32_t phase)
{
    return Make(sender, name, time, phase, false);
}

OVN8::Analytics::IDetectorEvent* EventFactory::CreateTargetsEvent(OVN8::Analytics::IDetector* sender, const char* name,
                                                                  uint64_t time)
{
    return Make(sender, name, time, 0, true);
}

// Returns a copy of the list, so the caller can walk it without the lock; the events themselves
// remain the factory's.
std::vector<Event*> EventFactory::Events() const
{
    std::lock_guard lock(mutex);
    std::vector<Event*> all;
    for (const auto& event : events)
        all.push_back(event.get());
    return all;
}

std::vector<Event*> EventFactory::Events(const std::string& name) const
{
    std::lock_guard lock(mutex);
    std::vector<Event*> named;
    for (const auto& event : events)
        if (event->name == name)
            named.push_back(event.get());
    return named;
}

bool EventFactory::AllSettled() const
{
    std::lock_guard lock(mutex);
    // Exactly one call is required: an event with 0 calls or with 2 makes this false. With no
    // events it is true.
    return std::all_of(events.begin(), events.end(),
                       [](const auto& event) { return event->commits + event->cancels == 1; });
}

// Destroys unsettled events too, so no detector may still hold one.
void EventFactory::Clear()
{
    std::lock_guard lock(mutex);
    events.clear();
}

void EventFactory::ForgetSettled()
{
    std::lock_guard lock(mutex);
    // Tests settled and not the call counts, because those rise before Settle has finished with
    // the event. Unsettled events stay, as their holder may still commit them.
    std::erase_if(events, [](const auto& event) { return event->settled.load(); });
}

} // namespace HostObjects
