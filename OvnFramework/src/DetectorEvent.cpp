/*
 * Wraps one host event and ends it as committed, cancelled or abandoned, with a callback for each
 * outcome. Setters go through an adjuster fetched from the event on first use; a refused or
 * throwing call marks the wrapper as failed, and Commit then cancels the host event instead.
 * Moving hands over the event, the failure mark and the callbacks. Destroying or overwriting a
 * wrapper cancels an event that is still open.
 */
#include "DetectorEvent.h"

#include <utility>

#include <boost/format.hpp>

#include "Logging.h"

namespace OVN8::Framework {
namespace {

const char* Printable(const char* text)
{
    return text != nullptr ? text : "";
}

void RunCallback(CDetectorEvent::Callback& callback) noexcept
{
    // Emptying the slot before the call means a stored callback runs at most once, even if it
    // leads back into this event.
    CDetectorEvent::Callback taken = std::exchange(callback, nullptr);
    if (!taken)
        return;
    try {
        taken();
    } catch (...) {
        // A book-keeping callback must not break the event's end.
    }
}

// Setter warnings go through the short form of the logger.
void Warn(OVN8::ILogger* logger, const std::string& text) noexcept
{
    if (!ShouldLog(logger, LogWarning))
        return;
    try {
        logger->Log(LogWarning, text.c_str());
    } catch (...) {
    }
}

template <class Value> std::string ValueMessage(const char* name, const Value& value)
{
    return (boost::format("CDetectorEvent: Cannot set value %1%=%2%") % Printable(name) % value).str();
}

std::string NamedMessage(const char* pattern, const char* name)
{
    return (boost::format(pattern) % Printable(name)).str();
}

} // namespace

CDetectorEvent::CDetectorEvent(OVN8::Analytics::IDetectorEvent* event, OVN8::ILogger* logger, Callback onCommit,
                               Callback onCancel, Callback onAbandon) noexcept
    : event(event), logger(logger), onCommit(std::move(onCommit)), onCancel(std::move(onCancel)),
      onAbandon(std::move(onAbandon))
{
}

CDetectorEvent::CDetectorEvent(CDetectorEvent&& other) noexcept
{
    TakeFrom(other);
}

CDetectorEvent& CDetectorEvent::operator=(CDetectorEvent&& other) noexcept
{
    if (this != &other) {
        // The event held so far must be ended first: TakeFrom overwrites the pointer, and the host
        // would never hear of its end.
        End();
        TakeFrom(other);
    }
    return *this;
}

CDetectorEvent::~CDetectorEvent()
{
    End();
}

void CDetectorEvent::TakeFrom(CDetectorEvent& other) noexcept
{
    event = std::exchange(other.event, nullptr);
    argsAdjuster = std::exchange(other.argsAdjuster, nullptr);
    failed = std::exchange(other.failed, false);
    // The logger is copied while the rest is moved out, so the destructor of other finds no event
    // and no callback to run.
    logger = other.logger;
    onCommit = std::exchange(other.onCommit, nullptr);
    onCancel = std::exchange(other.onCancel, nullptr);
    onAbandon = std::exchange(other.onAbandon, nullptr);
}

void CDetectorEvent::End() noexcept
{
    // With an open event, Cancel runs onCancel and clears onAbandon, so the Abandon that follows
    // does nothing.
    Cancel();
    Abandon();
    // After a commit the unused onCancel is still stored, and with it whatever it captured.
    onCommit = nullptr;
    onCancel = nullptr;
}

void CDetectorEvent::Abandon() noexcept
{
    RunCallback(onAbandon);
}

OVN8::Analytics::IEventArgsAdjuster* CDetectorEvent::AdjusterForSetter()
{
    // Once a setter has failed the event can no longer be committed, so later setters are skipped.
    if (event == nullptr || failed)
        return nullptr;
    // A missing adjuster does not set failed; the next setter asks the host again.
    if (argsAdjuster == nullptr) {
        try {
            argsAdjuster = event->GetArgsAdjuster();
        } catch (...) {
            argsAdjuster = nullptr;
        }
        if (argsAdjuster == nullptr)
            Warn(logger, "CDetectorEvent: Cannot get event args adjuster");
    }
    return argsAdjuster;
}

// Each setter treats a throwing host like a refusing one; the message is built
// only when it will be written.
template <class Call, class Message> void CDetectorEvent::ApplySetter(const Call& call, const Message& message)
{
    auto* adjuster = AdjusterForSetter();
    if (adjuster == nullptr)
        return;
    // Starting from a non-zero value makes a call that throws look like a refused one, as only 0
    // counts as success.
    int32_t result = -1;
    try {
        result = call(adjuster);
    } catch (...) {
    }
    if (result != 0) {
        failed = true;
        if (!ShouldLog(logger, LogWarning))
            return;
        try {
            Warn(logger, message());
        } catch (...) {
        }
    }
}

void CDetectorEvent::SetValue(const char* name, bool value)
{
    ApplySetter([&](auto* a) { return a->SetValue(name, value); }, [&] { return ValueMessage(name, value); });
}

void CDetectorEvent::SetValue(const char* name, int32_t value)
{
    ApplySetter([&](auto* a) { return a->SetValue(name, value); }, [&] { return ValueMessage(name, value); });
}

void CDetectorEvent::SetValue(const char* name, double value)
{
    ApplySetter([&](auto* a) { return a->SetValue(name, value); }, [&] { return ValueMessage(name, value); });
}

void CDetectorEvent::SetValue(const char* name, const char* value)
{
    // The host gets the pointer as it is, null included; only the warning text replaces null.
    ApplySetter([&](auto* a) { return a->SetValue(name, value); },
                [&] { return ValueMessage(name, Printable(value)); });
}

void CDetectorEvent::SetRectangleArray(const char* name, OVN8::IRectangleEnumerator* value)
{
    ApplySetter([&](auto* a) { return a->SetRectangleArray(name, value); },
                [&] { return NamedMessage("CDetectorEvent: Cannot set rectangle array '%1%'", name); });
}

void CDetectorEvent::SetMask(const char* name, OVN8::IMask* value)
{
    ApplySetter([&](auto* a) { return a->SetMask(name, value); },
                [&] { return NamedMessage("CDetectorEvent: Cannot set mask '%1%'", name); });
}

void CDetectorEvent::SetPolylineArray(const char* name, OVN8::IPolylineEnumerator* value)
{
    ApplySetter([&](auto* a) { return a->SetPolylineArray(name, value); },
                [&] { return NamedMessage("CDetectorEvent: Cannot set polyline array '%1%'", name); });
}

void CDetectorEvent::SetValue(const char* name)
{
    ApplySetter([&](auto* a) { return a->SetValue(name); },
                [&] { return NamedMessage("CDetectorEvent: Cannot set value %1%", name); });
}

// Follows the same rules as ApplySetter, but with an adjuster the caller has already obtained,
// which must not be null.
void CDetectorEvent::PassBuffer(OVN8::Analytics::IEventArgsAdjuster* adjuster, const char* name,
                                OVN8::MFF::IMultimediaBuffer* buffer)
{
    int32_t result = -1;
    try {
        result = adjuster->SetMultimediaBuffer(name, buffer);
    } catch (...) {
    }
    if (result != 0) {
        failed = true;
        if (!ShouldLog(logger, LogWarning))
            return;
        try {
            Warn(logger, NamedMessage("CDetectorEvent: Cannot set multimedia buffer '%1%'", name));
        } catch (...) {
        }
    }
}

bool CDetectorEvent::Commit() noexcept
{
    if (event == nullptr) {
        Abandon();
        return false;
    }
    // The pointer is dropped before the host is called, so another Commit or Cancel, even one made
    // during that call, finds no event to end twice.
    OVN8::Analytics::IDetectorEvent* held = std::exchange(event, nullptr);
    argsAdjuster = nullptr;
    // A failed event is cancelled at the host but reported through onAbandon, not onCancel.
    if (failed) {
        try {
            held->Cancel();
        } catch (...) {
        }
        Abandon();
        return false;
    }
    try {
        held->Commit();
    } catch (...) {
        // The host did not take the event; nothing is known to be raised.
        Abandon();
        return false;
    }
    // onAbandon has to go before onCommit runs, or the destructor would still run it after a
    // successful commit.
    onAbandon = nullptr;
    RunCallback(onCommit);
    return true;
}

void CDetectorEvent::Cancel() noexcept
{
    if (event == nullptr) {
        Abandon();
        return;
    }
    OVN8::Analytics::IDetectorEvent* held = std::exchange(event, nullptr);
    argsAdjuster = nullptr;
    try {
        held->Cancel();
    } catch (...) {
    }
    // A host that throws still counts as having cancelled, so onCancel runs either way. Clearing
    // onAbandon first keeps End from reporting a second outcome.
    onAbandon = nullptr;
    RunCallback(onCancel);
}

} // namespace OVN8::Framework
