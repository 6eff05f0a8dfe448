/*
 * Creates host events for one detector and wraps them in CDetectorEvent, stamped with a detector
 * group. A lengthy event is a begin and a later end, tied by a UUID kept in a book under the event
 * name; handlers that run when the wrapper is committed or cancelled update the book's entry.
 * Target lists are raised in one go: stamp ids if asked, create the event, attach the enumerator,
 * commit. No lock is taken around the book, so calls and handlers that share one must not overlap.
 */
#include "DetectorEventFactory.h"

#include <stdexcept>

#include "DetectorGroups.h"
#include "EventRaisingLog.h"
#include "EventTexts.h"
#include "Logging.h"
#include "OVN8/ContractName.h"
#include "OVN8/Targets.h"

namespace OVN8::Framework {
namespace {

enum class HandlerKind { BeginCommit, BeginCancel, EndCommit, EndCancel };

// Warnings for a handler whose entry is gone and for one whose entry is already marked as
// committed.
struct HandlerTexts {
    const char* noEntry;
    const char* alreadyCommitted;
};

HandlerTexts TextsOf(HandlerKind kind)
{
    switch (kind) {
    case HandlerKind::BeginCommit:
        return {"CDetectorEventFactory: there is no active event after successful begin commit",
                "CDetectorEventFactory: active event begin has been commited twice"};
    case HandlerKind::BeginCancel:
        return {"CDetectorEventFactory: there is no active event after begin cancel",
                "CDetectorEventFactory: canceled begin of already commited event"};
    case HandlerKind::EndCommit:
        return {"CDetectorEventFactory: there is no active event after end commit",
                "CDetectorEventFactory: active event end has been commited twice"};
    case HandlerKind::EndCancel:
        // Leaves the switch for the final return, so the function yields a value on every path.
        break;
    }
    return {"CDetectorEventFactory: there is no active event after end cancel",
            "CDetectorEventFactory: canceled end of already commited event"};
}

// Looks the name up when the event ends, not when it is raised.
CDetectorEvent::Callback MakeHandler(HandlerKind kind, std::weak_ptr<CDetectorEventFactory::LengthyEventBook> book,
                                     OVN8::ILogger* logger, std::string name)
{
    // The name is held as a string because the caller's text may be gone when the event ends. The
    // logger is a plain pointer and must still be alive then.
    return [kind, book = std::move(book), logger, name = std::move(name)]() {
        // The weak pointer lets a wrapper outlive the factory: with the book gone, the handler has
        // nothing to update.
        auto shared = book.lock();
        if (!shared)
            return;
        auto& events = shared->events;
        const HandlerTexts texts = TextsOf(kind);
        auto entry = events.find(name);
        if (entry == events.end()) {
            OVN_LOG(logger, LogWarning, kEventRaisingLogFile, "operator()", texts.noEntry);
            return;
        }
        // This only warns; the entry is still updated below.
        if (entry->second.committed)
            OVN_LOG(logger, LogWarning, kEventRaisingLogFile, "operator()", texts.alreadyCommitted);
        switch (kind) {
        case HandlerKind::BeginCommit:
        case HandlerKind::EndCancel:
            // A cancelled end puts the mark back, so the event counts as running and can be ended
            // again. In sequence: committing the begin sets true, raising the end sets false,
            // cancelling that end sets true, and committing a later end erases the entry.
            entry->second.committed = true;
            break;
        case HandlerKind::BeginCancel:
        case HandlerKind::EndCommit:
            // A cancelled begin never started and a committed end is over, so in both cases the
            // name becomes free for a new begin.
            events.erase(entry);
            break;
        }
    };
}

OVN8::Analytics::IDetectorEvent* AskHost(OVN8::Analytics::IDetectorEventFactory* hostFactory,
                                         OVN8::Analytics::IDetector* sender, const char* name, uint64_t time,
                                         const EventPhase* phase) noexcept
{
    if (hostFactory == nullptr)
        return nullptr;
    try {
        // phase doubles as the selector: null asks for a targets event, which takes no phase.
        return phase != nullptr ? hostFactory->CreateEvent(sender, name, time, static_cast<int32_t>(*phase))
                                : hostFactory->CreateTargetsEvent(sender, name, time);
    } catch (...) {
        // A throwing host is treated like one that returned no event.
        return nullptr;
    }
}

} // namespace

CDetectorEventFactory::CDetectorEventFactory(OVN8::Analytics::IDetector* sender,
                                             OVN8::Analytics::IDetectorEventFactory* hostFactory, OVN8::ILogger* logger,
                                             const std::string& detectorsGroup)
    : hostFactory(hostFactory), sender(sender), logger(logger),
      activeLengthyEvents(std::make_shared<LengthyEventBook>()), detectorsGroup(detectorsGroup)
{
    if (!IsValidDetectorsGroup(detectorsGroup))
        throw std::logic_error("Incorrect detector group");
}

// The copy gets its own book with the same entries, so raising events through one factory does not
// alter the other. Handlers made earlier keep updating the book they were made with.
CDetectorEventFactory::CDetectorEventFactory(const CDetectorEventFactory& other)
    : hostFactory(other.hostFactory), sender(other.sender), logger(other.logger),
      activeLengthyEvents(std::make_shared<LengthyEventBook>(*other.activeLengthyEvents)),
      detectorsGroup(other.detectorsGroup)
{
}

CDetectorEventFactory& CDetectorEventFactory::operator=(const CDetectorEventFactory& other)
{
    if (this != &other) {
        // The book is copied before anything is assigned, so a failure here leaves this factory
        // unchanged. Wrappers still open from the replaced book find it gone and update nothing.
        auto book = std::make_shared<LengthyEventBook>(*other.activeLengthyEvents);
        hostFactory = other.hostFactory;
        sender = other.sender;
        logger = other.logger;
        detectorsGroup = other.detectorsGroup;
        activeLengthyEvents = std::move(book);
    }
    return *this;
}

CDetectorEventFactory::~CDetectorEventFactory() = default;

CDetectorEvent CDetectorEventFactory::Wrap(OVN8::Analytics::IDetectorEvent* hostEvent, const std::string& group,
                                           CDetectorEvent::Callback onCommit, CDetectorEvent::Callback onCancel,
                                           CDetectorEvent::Callback onAbandon) const
{
    CDetectorEvent event(hostEvent, logger, std::move(onCommit), std::move(onCancel), std::move(onAbandon));
    // Set before the caller sees the event. If the host refuses the group, the wrapper is marked
    // as failed and its Commit will cancel.
    if (hostEvent != nullptr)
        event.SetValue("DetectorsGroup", group.c_str());
    return event;
}

CDetectorEvent CDetectorEventFactory::CreatePhaseEvent(const char* name, uint64_t time, EventPhase phase,
                                                       const std::string& group, CDetectorEvent::Callback onCommit,
                                                       CDetectorEvent::Callback onCancel,
                                                       CDetectorEvent::Callback onAbandon) const
{
    return Wrap(AskHost(hostFactory, sender, name, time, &phase), group, std::move(onCommit), std::move(onCancel),
                std::move(onAbandon));
}

CDetectorEvent CDetectorEventFactory::CreateEvent(const char* name, uint64_t time) const
{
    return CreatePhaseEvent(name, time, EventPhase::Momentary, detectorsGroup);
}

CDetectorEvent CDetectorEventFactory::CreateTargetsEvent(const char* name, uint64_t time) const
{
    return Wrap(AskHost(hostFactory, sender, name, time, nullptr), detectorsGroup, {}, {}, {});
}

CDetectorEvent CDetectorEventFactory::RaiseLengthyEvent(const char* name, bool begin, uint64_t time)
{
    // The name becomes a lookup key and a string below, and neither can be built from null.
    if (name == nullptr)
        return {};
    auto& events = activeLengthyEvents->events;
    auto entry = events.find(name);
    std::string uuid;
    HandlerKind commitKind;
    HandlerKind cancelKind;
    EventPhase phase;
    if (begin) {
        if (entry != events.end()) {
            OVN_LOG(logger, LogWarning, kEventRaisingLogFile, "RaiseLengthyEvent",
                    "CDetectorEventFactory: there is already active event");
            return {};
        }
        uuid = NewEventUuid();
        events.emplace(name, ActiveLengthyEvent{false, uuid});
        commitKind = HandlerKind::BeginCommit;
        cancelKind = HandlerKind::BeginCancel;
        phase = EventPhase::Begin;
    } else {
        if (entry == events.end()) {
            OVN_LOG(logger, LogWarning, kEventRaisingLogFile, "RaiseLengthyEvent",
                    "CDetectorEventFactory: there is no active event");
            return {};
        }
        // Cleared so that the handlers of this end do not take the mark left by the begin for a
        // second commit.
        entry->second.committed = false;
        // The end carries the UUID stored at the begin, which lets a receiver pair the two.
        uuid = entry->second.uuid;
        commitKind = HandlerKind::EndCommit;
        cancelKind = HandlerKind::EndCancel;
        phase = EventPhase::End;
    }
    CDetectorEvent event =
        CreatePhaseEvent(name, time, phase, detectorsGroup, MakeHandler(commitKind, activeLengthyEvents, logger, name),
                         MakeHandler(cancelKind, activeLengthyEvents, logger, name));
    if (event.IsValid())
        event.SetValue("EventUuid", uuid.c_str());
    return event;
}

bool CDetectorEventFactory::RaiseTargets(TargetEnumeratorHolder enumerator, const char* name, bool stampObjectIds) const
{
    if (!enumerator)
        return false;
    uint64_t timeStamp = 0;
    try {
        enumerator->Reset();
        if (stampObjectIds) {
            while (enumerator->MoveNext()) {
                // Stamping stops at the first target without an adjuster. The event is still
                // raised, with that target and the later ones left unstamped.
                auto* adjuster = OVN8::QueryAs<OVN8::Analytics::ITargetAdjuster>(enumerator->Current());
                if (adjuster == nullptr)
                    break;
                // The mask keeps the low 31 bits so that the value is a non-negative int32_t: an
                // id of 0x80000005 is stamped as 5.
                static_cast<OVN8::Analytics::IEventArgsAdjuster*>(adjuster)->SetValue(
                    "ObjectId", static_cast<int32_t>(adjuster->GetId() & 0x7FFFFFFFu));
            }
        }
        timeStamp = enumerator->GetTimeStamp();
    } catch (...) {
        return false; // the holder still releases the enumerator
    }
    CDetectorEvent event = CreateTargetsEvent(name, timeStamp);
    event.SetMultimediaBuffer(name, enumerator);
    // This is the holder's own Reset, which lets go of the enumerator before the commit, not the
    // rewind called through the arrow above.
    enumerator.Reset();
    // The result is false when the host gave no event, refused a value or threw on commit.
    return event.Commit();
}

bool CDetectorEventFactory::RaiseTargetList(TargetEnumeratorHolder enumerator) const
{
    return RaiseTargets(std::move(enumerator), "TargetList", true);
}

bool CDetectorEventFactory::RaiseHumanBoneTargetList(TargetEnumeratorHolder enumerator) const
{
    return RaiseTargets(std::move(enumerator), "HumanBoneTargetList", false);
}

} // namespace OVN8::Framework
