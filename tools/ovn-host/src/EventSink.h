#pragma once

#include <chrono>
#include <string>

namespace OvnHost {

// What a sink did with the events handed to it. Every event ends in exactly one of
// delivered, dropped or failed once the sink has drained; retried counts extra attempts.
struct SinkCounts {
    long events = 0;    // handed to the sink
    long delivered = 0; // acknowledged by the receiver
    long retried = 0;   // attempts beyond an event's first
    long dropped = 0;   // refused at once: the sink's queue was full
    long failed = 0;    // given up: errors after every retry, or not delivered when the run ended
};

// A destination of the host's events besides its JSON lines.
class EventSink {
public:
    virtual ~EventSink() = default;

    // Called on the processing threads: queues the event and returns at once, whatever
    // the receiver does. "json" is the event's JSON line as the host prints it.
    virtual void Deliver(int channel, const std::string& eventName, const std::string& json) = 0;
    // At the end of the run: delivers what is queued until the deadline at the latest,
    // then stops; whatever is left is counted failed, and so are later events. Sinks
    // deliver on threads of their own, so several drain together against one deadline.
    virtual void Drain(std::chrono::steady_clock::time_point deadline) = 0;
    virtual SinkCounts Counts() const = 0;
    // "mqtt", "webhook"; and where it delivers to, for the summary.
    virtual std::string Kind() const = 0;
    virtual std::string Target() const = 0;
};

} // namespace OvnHost
