#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Mosquitto.h"

struct MqttMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// A client of a broker on 127.0.0.1 that keeps every message under a topic filter.
// The constructor returns once the subscription is acknowledged (or throws).
class MqttSubscriber {
public:
    using Messages = std::vector<MqttMessage>;

    MqttSubscriber(int port, const std::string& filter);
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    Messages Received() const;
    // Waits until "done" holds for the messages so far; false when "limit" passed first.
    bool WaitFor(const std::function<bool(const Messages&)>& done,
                 std::chrono::seconds limit = std::chrono::seconds(30)) const;

private:
    void StopLoop();

    std::string filter;
    OvnHost::MosquittoClient client;
    bool loopRunning = false;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool subscribed = false;
    Messages messages;
};
