/*
 * Raises the begin and the end of one long event as a pair that shares a name and a uuid. A single
 * atomic state drives it: Idle, RaisingBegin, Begun, RaisingEnd, Ended. In the two Raising states
 * an event has been handed out and its outcome is open; the callbacks given to that event settle
 * the state on commit, cancel or abandonment. They hold the raiser's address, so moving and
 * destroying first wait for a settled state.
 */
#include "LengthyDetectorEventRaiser.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include <boost/format.hpp>

#include "EventRaisingLog.h"
#include "EventTexts.h"
#include "Logging.h"

namespace OVN8::Framework {
namespace {

bool IsTransitional(int32_t state) noexcept
{
    return state == CLengthyDetectorEventRaiser::RaisingBegin || state == CLengthyDetectorEventRaiser::RaisingEnd;
}

uint64_t NowMs() noexcept
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

} // namespace

CLengthyDetectorEventRaiser::CLengthyDetectorEventRaiser(CDetectorEventFactory* factory, const char* eventName)
    : factory(factory), eventName(eventName != nullptr ? eventName : ""), uuid(NewEventUuid())
{
    if (factory == nullptr)
        throw std::invalid_argument("CLengthyDetectorEventRaiser: no event factory");
    detectorsGroup = factory->GetDetectorsGroup();
}

CLengthyDetectorEventRaiser::CLengthyDetectorEventRaiser(CLengthyDetectorEventRaiser&& other) noexcept
    : factory(other.factory)
{
    // The source is settled first: callbacks of a pending event are bound to it, so its name, uuid
    // and group may move only after they have run.
    state.store(other.TakeSettledState(MovedFrom));
    eventName = std::move(other.eventName);
    uuid = std::move(other.uuid);
    detectorsGroup = std::move(other.detectorsGroup);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

CLengthyDetectorEventRaiser& CLengthyDetectorEventRaiser::operator=(CLengthyDetectorEventRaiser&& other) noexcept
{
    if (this == &other)
        return *this;
    // A pending event of ours would otherwise land its callback on the new state.
    WaitSettled();
    const int32_t taken = other.TakeSettledState(MovedFrom);
    factory = other.factory;
    eventName = std::move(other.eventName);
    uuid = std::move(other.uuid);
    detectorsGroup = std::move(other.detectorsGroup);
    // Stored after the other members, so a Begun state never shows without the name and uuid that
    // its end event needs.
    state.store(taken);
    state.notify_all();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return *this;
}

CLengthyDetectorEventRaiser::~CLengthyDetectorEventRaiser()
{
    const int32_t old = TakeSettledState(Destroyed);
    try {
        switch (old) {
        case Idle:
        case Ended:
        case MovedFrom:
            break;
        // The begin was committed but no end was, so the end is raised now. Its callbacks are
        // empty because the state is already Destroyed and must not change again.
        case Begun: {
            CDetectorEvent end = Raise(EventPhase::End, NowMs(), {}, {}, {});
            end.Commit();
            break;
        }
        default:
            OVN_LOG(Logger(), LogError, kEventRaisingLogFile, "~CLengthyDetectorEventRaiser",
                    "CLengthyDetectorEventRaiser: Unexpected state during destruction: " + std::to_string(old));
            break;
        }
    } catch (...) {
        // Nothing may leave a destructor; the end event is lost.
    }
}

bool CLengthyDetectorEventRaiser::SetState(int32_t expected, int32_t target, const char* operation) noexcept
{
    int32_t found = expected;
    // On failure the exchange writes the actual state into found, which the log reports; the state
    // itself stays as it was.
    if (state.compare_exchange_strong(found, target, std::memory_order_seq_cst)) {
        state.notify_all();
        return true;
    }
    try {
        OVN_LOG(Logger(), LogError, kEventRaisingLogFile, "setState",
                (boost::format("CLengthyDetectorEventRaiser: Unexpected state transition from %1% to %2% during %3%") %
                 found % target % operation)
                    .str());
    } catch (...) {
    }
    return false;
}

int32_t CLengthyDetectorEventRaiser::WaitSettled() const noexcept
{
    int32_t current = state.load();
    // The state may have entered a Raising state again between waking and loading, hence the loop.
    // The calling thread must not itself hold the pending event, or it waits forever.
    while (IsTransitional(current)) {
        state.wait(current);
        current = state.load();
    }
    return current;
}

int32_t CLengthyDetectorEventRaiser::TakeSettledState(int32_t replacement) noexcept
{
    int32_t current = WaitSettled();
    // A weak exchange can fail without cause and is then just repeated. If another thread began
    // raising, that is waited out, never overwritten.
    while (!state.compare_exchange_weak(current, replacement, std::memory_order_seq_cst)) {
        if (IsTransitional(current))
            current = WaitSettled();
    }
    state.notify_all();
    return current;
}

CDetectorEvent CLengthyDetectorEventRaiser::Raise(EventPhase phase, uint64_t time, CDetectorEvent::Callback onCommit,
                                                  CDetectorEvent::Callback onCancel, CDetectorEvent::Callback onAbandon)
{
    CDetectorEvent event = factory->CreatePhaseEvent(eventName.c_str(), time, phase, detectorsGroup,
                                                     std::move(onCommit), std::move(onCancel), std::move(onAbandon));
    if (!uuid.empty() && event.IsValid())
        event.SetValue("EventUuid", uuid.c_str());
    return event;
}

CDetectorEvent CLengthyDetectorEventRaiser::RaiseBegin(uint64_t time)
{
    // Claiming the state first lets one caller through; a second RaiseBegin finds RaisingBegin or
    // Begun and gets an empty event.
    if (!SetState(Idle, RaisingBegin, "raising 'begin'"))
        return {};
    // An event that ends uncommitted for any reason counts as a cancelled begin,
    // so the raiser never stays stuck in its transitional state.
    auto backToIdle = [this] { SetState(RaisingBegin, Idle, "'begin' cancel"); };
    try {
        return Raise(
            EventPhase::Begin, time, [this] { SetState(RaisingBegin, Begun, "'begin' commit"); }, backToIdle,
            backToIdle);
    } catch (...) {
        backToIdle();
        throw;
    }
}

CDetectorEvent CLengthyDetectorEventRaiser::RaiseEnd(uint64_t time)
{
    if (!SetState(Begun, RaisingEnd, "raising 'end'"))
        return {};
    // A cancelled end goes back to Begun, not Idle, so RaiseEnd can be called again and the
    // destructor can still close the event.
    auto backToBegun = [this] { SetState(RaisingEnd, Begun, "'end' cancel"); };
    try {
        return Raise(
            EventPhase::End, time, [this] { SetState(RaisingEnd, Ended, "'end' commit"); }, backToBegun, backToBegun);
    } catch (...) {
        backToBegun();
        throw;
    }
}

} // namespace OVN8::Framework
