#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "EventSink.h"
#include "Mosquitto.h"

namespace OvnHost {

struct MqttSettings {
    std::string host;
    int port = 1883;
    std::string prefix = "ovn";
    bool status = false;     // retained "online" / "offline" on PREFIX/status, "offline" as last will
    long queueLimit = 10000; // events awaiting the broker's acknowledgement; more are dropped
    int keepAliveSeconds = 30;
};

// Publishes each event with QoS 1 under PREFIX/CHANNEL/EVENTNAME. libmosquitto's own
// network thread talks to the broker and reconnects; publishing only queues. An event
// counts as delivered when the broker acknowledges it; events queued while the broker is
// away are sent when it is back (counted retried when they had been sent before).
class MqttSink final : public EventSink {
public:
    explicit MqttSink(MqttSettings settings);
    ~MqttSink() override;
    MqttSink(const MqttSink&) = delete;
    MqttSink& operator=(const MqttSink&) = delete;

    void Deliver(int channel, const std::string& eventName, const std::string& json) override;
    void Drain(std::chrono::steady_clock::time_point deadline) override;
    SinkCounts Counts() const override;
    std::string Kind() const override { return "mqtt"; }
    std::string Target() const override;

    // PREFIX/CHANNEL/EVENTNAME; characters MQTT reserves ("/", "+", "#") in the name become "_".
    static std::string Topic(const std::string& prefix, int channel, const std::string& eventName);
    static std::string StatusTopic(const std::string& prefix) { return prefix + "/status"; }

private:
    enum class Message { Event, Status };
    // The message's id while it awaits its acknowledgement; none when the library refused it.
    std::optional<int> Publish(const std::string& topic, const std::string& payload, bool retain, Message kind);
    void Acknowledged(int mid); // with the lock held
    // Connects and starts the network thread; false when the broker cannot be reached now.
    bool Connect();
    // Tries Connect again with back-off until it succeeds or the sink stops.
    void KeepConnecting();
    void Stop();

    // libmosquitto's callbacks, on its network thread.
    void OnConnect(int result);
    void OnDisconnect();
    void OnPublish(int mid);

    MqttSettings settings;
    const MosquittoLibrary& library;
    MosquittoClient client;
    bool unreachableTold = false; // by the constructor, then the connector

    mutable std::mutex mutex; // guards what follows; never held while calling libmosquitto
    std::condition_variable changed;
    bool loopRunning = false; // libmosquitto's network thread
    bool stopping = false;
    std::map<int, Message> unacknowledged; // message id -> what it carries
    std::set<int> early;                   // acknowledged before the publish call returned
    long awaiting = 0;                     // events handed to the library and not yet acknowledged
    bool connected = false;
    bool everConnected = false;
    bool closed = false;  // draining: new events fail
    bool settled = false; // drained: the counts are final
    SinkCounts counts;

    // Only while the first connection fails: libmosquitto's network thread retries only
    // connections that were once made.
    std::thread connector;
};

} // namespace OvnHost
