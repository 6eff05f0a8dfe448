#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <json/value.h>

#include "HostObjects/Events.h"
#include "OVN8/Contracts.h"

namespace OvnHost {

// What the host keeps of one committed event, as JSON.
struct EventRecord {
    std::string name;
    uint64_t time = 0;
    int32_t phase = 0;
    bool targetsEvent = false;
    Json::Value properties;
    Json::Value targets;
};

// Hands each committed event to the handler. Settled events are freed by Collect.
class EventFactory final : public HostObjects::EventFactory {
public:
    using Handler = std::function<void(EventRecord&&)>;
    EventFactory(Handler handler, OVN8::Statistics::ISink* sink)
        : HostObjects::EventFactory(sink), handler(std::move(handler))
    {
    }
    // Called between two Receive calls, when the plug-in no longer holds a settled event.
    void Collect() { ForgetSettled(); }

private:
    void Committed(HostObjects::Event& event) override;

    Handler handler;
};

} // namespace OvnHost
