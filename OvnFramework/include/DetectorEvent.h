#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "BufferHolder.h"
#include "OVN8/Events.h"
#include "OVN8/Services.h"

namespace OVN8::Framework {

// Phase passed to the host when an event is created.
enum class EventPhase : int32_t { Begin = 1, End = 2, Momentary = 3 };

// Move-only handle on one host event under construction. The first failed setter
// is logged and latched; a latched event is cancelled instead of committed. An
// event that is neither committed nor cancelled is cancelled on destruction.
class CDetectorEvent {
public:
    using Callback = std::function<void()>;

    // An empty event: setters do nothing and Commit answers false.
    CDetectorEvent() noexcept = default;
    // onCommit runs after a successful commit, onCancel after the held host event
    // was cancelled. onAbandon runs once when the event ends any other way: it was
    // empty, or it had failed and Commit threw it away.
    CDetectorEvent(OVN8::Analytics::IDetectorEvent* event, OVN8::ILogger* logger, Callback onCommit = {},
                   Callback onCancel = {}, Callback onAbandon = {}) noexcept;
    CDetectorEvent(const CDetectorEvent&) = delete;
    CDetectorEvent& operator=(const CDetectorEvent&) = delete;
    CDetectorEvent(CDetectorEvent&& other) noexcept;
    // Ends the event held so far (as destruction does), then takes over the other.
    CDetectorEvent& operator=(CDetectorEvent&& other) noexcept;
    ~CDetectorEvent();

    void SetValue(const char* name, bool value);
    void SetValue(const char* name, int32_t value);
    void SetValue(const char* name, double value);
    void SetValue(const char* name, const char* value);
    void SetValue(const char* name, const std::string& value) { SetValue(name, value.c_str()); }
    // The caller keeps ownership of the geometry.
    void SetRectangleArray(const char* name, OVN8::IRectangleEnumerator* value);
    void SetMask(const char* name, OVN8::IMask* value);
    void SetPolylineArray(const char* name, OVN8::IPolylineEnumerator* value);
    // The host owns the buffer from the call on, whatever it answers. When no call
    // is made (empty or failed event, no adjuster) the holder keeps the buffer.
    template <class Buffer> void SetMultimediaBuffer(const char* name, BasicBufferHolder<Buffer>& holder)
    {
        if (auto* adjuster = AdjusterForSetter())
            PassBuffer(adjuster, name, holder.Take());
    }
    // A property with a name and no value.
    void SetValue(const char* name);

    bool IsValid() const noexcept { return event != nullptr && !failed; }
    bool IsFailed() const noexcept { return event == nullptr || failed; }

    bool Commit() noexcept;
    void Cancel() noexcept;

private:
    OVN8::Analytics::IEventArgsAdjuster* AdjusterForSetter();
    void PassBuffer(OVN8::Analytics::IEventArgsAdjuster* adjuster, const char* name,
                    OVN8::MFF::IMultimediaBuffer* buffer);
    template <class Call, class Message> void ApplySetter(const Call& call, const Message& message);
    void Abandon() noexcept;
    void End() noexcept;
    void TakeFrom(CDetectorEvent& other) noexcept;

    OVN8::Analytics::IDetectorEvent* event = nullptr;
    OVN8::Analytics::IEventArgsAdjuster* argsAdjuster = nullptr;
    bool failed = false;
    OVN8::ILogger* logger = nullptr;
    Callback onCommit;
    Callback onCancel;
    Callback onAbandon;
};

} // namespace OVN8::Framework
