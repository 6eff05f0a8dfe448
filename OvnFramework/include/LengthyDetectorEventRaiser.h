#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "DetectorEvent.h"
#include "DetectorEventFactory.h"

namespace OVN8::Framework {

// Raises the begin and then the end of one lengthy event; both carry the raiser's
// "EventUuid". The state advances only when the pending event is committed. A
// raiser dropped while its event is active ends and commits it itself.
class CLengthyDetectorEventRaiser {
public:
    enum State : int32_t {
        Idle = 0,
        RaisingBegin = 1,
        Begun = 2,
        RaisingEnd = 3,
        Ended = 4,
        Destroyed = 5,
        MovedFrom = 6,
    };

    // The factory must outlive the raiser.
    CLengthyDetectorEventRaiser(CDetectorEventFactory* factory, const char* eventName);
    CLengthyDetectorEventRaiser(const CLengthyDetectorEventRaiser&) = delete;
    CLengthyDetectorEventRaiser& operator=(const CLengthyDetectorEventRaiser&) = delete;
    // Both wait until a pending event of the source has ended. Assignment does not
    // end a lengthy event the destination had begun.
    CLengthyDetectorEventRaiser(CLengthyDetectorEventRaiser&& other) noexcept;
    CLengthyDetectorEventRaiser& operator=(CLengthyDetectorEventRaiser&& other) noexcept;
    // Waits like a move, so a thread must not drop a raiser whose pending event it
    // still holds itself.
    ~CLengthyDetectorEventRaiser();

    // The caller sets its properties and commits or cancels. Out of order calls
    // are logged and answered with an empty event. An event that ends without
    // being committed (cancelled, empty, failed) returns the raiser to the state
    // before the call.
    CDetectorEvent RaiseBegin(uint64_t time);
    CDetectorEvent RaiseEnd(uint64_t time);

    int32_t GetState() const noexcept { return state.load(); }
    const std::string& GetUuid() const noexcept { return uuid; }

private:
    bool SetState(int32_t expected, int32_t target, const char* operation) noexcept;
    int32_t WaitSettled() const noexcept;
    int32_t TakeSettledState(int32_t replacement) noexcept;
    CDetectorEvent Raise(EventPhase phase, uint64_t time, CDetectorEvent::Callback onCommit,
                         CDetectorEvent::Callback onCancel, CDetectorEvent::Callback onAbandon);
    OVN8::ILogger* Logger() const noexcept { return factory != nullptr ? factory->GetLogger() : nullptr; }

    CDetectorEventFactory* factory;
    std::string eventName;
    std::string uuid;
    std::atomic<int32_t> state{Idle};
    std::string detectorsGroup;
};

} // namespace OVN8::Framework
