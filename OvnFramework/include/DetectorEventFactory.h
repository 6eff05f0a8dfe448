#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "BufferHolder.h"
#include "DetectorEvent.h"
#include "OVN8/Detector.h"
#include "OVN8/Events.h"
#include "OVN8/Services.h"

namespace OVN8::Framework {

// A lengthy event that has begun and not ended.
struct ActiveLengthyEvent {
    bool committed = false; // the current phase has been committed
    std::string uuid;       // shared by the begin and the end event
};

// Creates the host events of one detector, stamps each with the detector group
// and keeps the book of lengthy events. A copy keeps its own book from then on.
class CDetectorEventFactory {
public:
    // Throws std::logic_error("Incorrect detector group") for an unknown group.
    CDetectorEventFactory(OVN8::Analytics::IDetector* sender, OVN8::Analytics::IDetectorEventFactory* hostFactory,
                          OVN8::ILogger* logger, const std::string& detectorsGroup);
    CDetectorEventFactory(const CDetectorEventFactory& other);
    CDetectorEventFactory& operator=(const CDetectorEventFactory& other);
    ~CDetectorEventFactory();

    CDetectorEvent CreateEvent(const char* name, uint64_t time) const;
    CDetectorEvent CreateTargetsEvent(const char* name, uint64_t time) const;
    // Begin or end of the lengthy event of this name; both carry one "EventUuid".
    // Misuse (a second begin, an end without begin) gives an empty event.
    CDetectorEvent RaiseLengthyEvent(const char* name, bool begin, uint64_t time);

    // Raise a "TargetList" / "HumanBoneTargetList" event carrying the enumerator;
    // the enumerator is released exactly once whatever happens.
    bool RaiseTargetList(TargetEnumeratorHolder enumerator) const;
    bool RaiseHumanBoneTargetList(TargetEnumeratorHolder enumerator) const;

    // A host event of the given phase with "DetectorsGroup" set to `group`; the
    // building block of every raising path.
    CDetectorEvent CreatePhaseEvent(const char* name, uint64_t time, EventPhase phase, const std::string& group,
                                    CDetectorEvent::Callback onCommit = {}, CDetectorEvent::Callback onCancel = {},
                                    CDetectorEvent::Callback onAbandon = {}) const;

    OVN8::Analytics::IDetector* GetSender() const noexcept { return sender; }
    OVN8::Analytics::IDetectorEventFactory* GetHostFactory() const noexcept { return hostFactory; }
    OVN8::ILogger* GetLogger() const noexcept { return logger; }
    const std::string& GetDetectorsGroup() const noexcept { return detectorsGroup; }

    struct LengthyEventBook {
        std::map<std::string, ActiveLengthyEvent> events;
    };

private:
    CDetectorEvent Wrap(OVN8::Analytics::IDetectorEvent* hostEvent, const std::string& group,
                        CDetectorEvent::Callback onCommit, CDetectorEvent::Callback onCancel,
                        CDetectorEvent::Callback onAbandon) const;
    bool RaiseTargets(TargetEnumeratorHolder enumerator, const char* name, bool stampObjectIds) const;

    OVN8::Analytics::IDetectorEventFactory* hostFactory;
    OVN8::Analytics::IDetector* sender;
    OVN8::ILogger* logger;
    // Shared with the handlers of pending lengthy events only weakly, so a handler
    // that outlives its factory finds no book instead of a dangling one.
    std::shared_ptr<LengthyEventBook> activeLengthyEvents;
    std::string detectorsGroup;
};

} // namespace OVN8::Framework
