/*
 * Publishes events over MQTT and keeps account of what became of them. Deliver reserves a place in
 * awaiting, Publish hands the message to libmosquitto, and OnPublish on the network thread later
 * settles it through Acknowledged. Whenever the mutex is free, counts.events equals delivered plus
 * failed plus dropped plus awaiting. Drain closes the intake, waits for open acknowledgements,
 * makes the counts final and calls Stop; the destructor calls Stop again, which then finds nothing
 * left to end.
 */
#include "MqttSink.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>

#include <mosquitto.h>

namespace OvnHost {

namespace {
enum class Qos : int { AtMostOnce = 0, AtLeastOnce = 1 };
constexpr Qos kEventQos = Qos::AtLeastOnce;
constexpr int kReconnectDelayMinSeconds = 1;
constexpr int kReconnectDelayMaxSeconds = 8;
// The clean-shutdown "offline" may wait this long even when the events took all the time.
constexpr auto kStatusGrace = std::chrono::milliseconds(500);
const std::string kOnline = "online", kOffline = "offline";

// Nothing may leave a C callback by an exception.
template <class Body> void Guarded(Body&& body) noexcept
{
    // An exception must not unwind through libmosquitto's C frames, so it ends here and the
    // callback's remaining work is skipped.
    try {
        body();
    } catch (...) {
    }
}

std::string ClientId()
{
    // A broker drops an existing session when another client connects with the same id. The
    // process id separates processes and the serial separates sinks within one, as in
    // ovn-host-4711-0 and ovn-host-4711-1.
    static std::atomic<int> serial{0};
    return "ovn-host-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
}
} // namespace

MqttSink::MqttSink(MqttSettings mqttSettings) : settings(std::move(mqttSettings)), library(MosquittoLibrary::Instance())
{
    // The this pointer becomes the user data that the callbacks below receive as self, so the sink
    // must stay at its address while the network thread runs.
    client = MakeMosquittoClient(library, ClientId().c_str(), this);
    // Without a client the sink still accepts calls: Publish returns none and Deliver counts the
    // event as failed.
    if (!client) {
        std::fprintf(stderr, "ovn-host: cannot make an MQTT client; every event for %s fails\n", Target().c_str());
        return;
    }
    mosquitto_connect_callback_set(client.get(), [](mosquitto*, void* self, int result) {
        Guarded([&] { static_cast<MqttSink*>(self)->OnConnect(result); });
    });
    mosquitto_disconnect_callback_set(client.get(), [](mosquitto*, void* self, int) {
        Guarded([&] { static_cast<MqttSink*>(self)->OnDisconnect(); });
    });
    mosquitto_publish_callback_set(client.get(), [](mosquitto*, void* self, int mid) {
        Guarded([&] { static_cast<MqttSink*>(self)->OnPublish(mid); });
    });
    // The will is part of the MQTT connect packet, so it has to be set before Connect.
    if (settings.status) {
        const std::string topic = StatusTopic(settings.prefix);
        mosquitto_will_set(client.get(), topic.c_str(), static_cast<int>(kOffline.size()), kOffline.data(),
                           static_cast<int>(Qos::AtLeastOnce), true);
    }
    mosquitto_reconnect_delay_set(client.get(), kReconnectDelayMinSeconds, kReconnectDelayMaxSeconds, true);
    if (!Connect())
        connector = std::thread([this] { KeepConnecting(); });
}

bool MqttSink::Connect()
{
    const int connect =
        mosquitto_connect_async(client.get(), settings.host.c_str(), settings.port, settings.keepAliveSeconds);
    if (connect != MOSQ_ERR_SUCCESS) {
        // KeepConnecting may come through here many times; the flag keeps the message to one line.
        if (!unreachableTold)
            std::fprintf(stderr, "ovn-host: the MQTT broker %s is not reachable (%s); events wait for it\n",
                         Target().c_str(), mosquitto_strerror(connect));
        unreachableTold = true;
        return false;
    }
    // From here on the network thread sends, and reconnects when the connection is lost.
    const bool started = mosquitto_loop_start(client.get()) == MOSQ_ERR_SUCCESS;
    if (!started)
        std::fprintf(stderr, "ovn-host: cannot start the MQTT network thread; events for %s fail\n", Target().c_str());
    // Stop reads loopRunning to decide whether there is a thread to end. The result is true even
    // when the thread did not start, so the connector does not try again.
    std::lock_guard lock(mutex);
    loopRunning = started;
    return true;
}

void MqttSink::KeepConnecting()
{
    // The waits are 1, 2, 4 and then 8 seconds for as long as it takes.
    auto delay = std::chrono::seconds(kReconnectDelayMinSeconds);
    while (true) {
        {
            // Waiting on the condition instead of sleeping lets Stop end the back-off at once. The
            // lock is released before Connect, which takes the same mutex.
            std::unique_lock lock(mutex);
            if (changed.wait_for(lock, delay, [&] { return stopping; }))
                return;
        }
        if (Connect())
            return;
        delay = std::min(delay * 2, std::chrono::seconds(kReconnectDelayMaxSeconds));
    }
}

MqttSink::~MqttSink()
{
    Stop();
}

std::string MqttSink::Target() const
{
    // A colon in the host can only mean an IPv6 address here, which needs brackets to keep the
    // port apart: ::1 with port 1883 gives [::1]:1883.
    const bool v6 = settings.host.find(':') != std::string::npos;
    return (v6 ? "[" + settings.host + "]" : settings.host) + ":" + std::to_string(settings.port);
}

std::string MqttSink::Topic(const std::string& prefix, int channel, const std::string& eventName)
{
    // An empty name would leave an empty topic level, so it becomes "event". Prefix ovn, channel 2
    // and name Plate/In give ovn/2/Plate_In.
    std::string name = eventName.empty() ? "event" : eventName;
    for (auto& c : name)
        if (c == '/' || c == '+' || c == '#')
            c = '_';
    return prefix + "/" + std::to_string(channel) + "/" + name;
}

std::optional<int> MqttSink::Publish(const std::string& topic, const std::string& payload, bool retain, Message kind)
{
    // libmosquitto takes the payload length as an int, so a longer payload is refused instead of
    // being cut by the cast.
    if (!client || payload.size() > static_cast<size_t>(INT_MAX))
        return std::nullopt;
    int mid = 0;
    // This only queues: the network thread sends. Without a connection a QoS 1 message
    // stays queued and goes out once the client is connected.
    const int result = mosquitto_publish(client.get(), &mid, topic.c_str(), static_cast<int>(payload.size()),
                                         payload.data(), static_cast<int>(kEventQos), retain);
    // MOSQ_ERR_NO_CONN is no failure here, since the message stays queued for the next connection.
    if (result != MOSQ_ERR_SUCCESS && result != MOSQ_ERR_NO_CONN)
        return std::nullopt;
    // The mutex is taken only after the library call, so the network thread may report the
    // acknowledgement before the id is recorded. OnPublish then leaves the id in early, and it is
    // settled here.
    std::lock_guard lock(mutex);
    unacknowledged[mid] = kind;
    if (early.erase(mid) > 0)
        Acknowledged(mid);
    return mid;
}

void MqttSink::Acknowledged(int mid)
{
    const auto found = unacknowledged.find(mid);
    if (found == unacknowledged.end())
        return;
    // Status messages were never added to awaiting, and after Drain the remaining events already
    // count as failed, so neither may change the counts.
    if (found->second == Message::Event && !settled) {
        ++counts.delivered;
        --awaiting;
    }
    unacknowledged.erase(found);
    // Drain may be waiting for awaiting to reach zero or for its "offline" message to leave the
    // map.
    changed.notify_all();
}

void MqttSink::Deliver(int channel, const std::string& eventName, const std::string& json)
{
    {
        std::lock_guard lock(mutex);
        ++counts.events;
        if (closed) {
            ++counts.failed;
            return;
        }
        // The place is taken under the same lock as the check, so parallel channels cannot push
        // awaiting past the limit. With a limit of 2 and two events open, a third is dropped.
        if (awaiting >= settings.queueLimit) {
            ++counts.dropped;
            return;
        }
        ++awaiting;
    }
    if (!Publish(Topic(settings.prefix, channel, eventName), json, false, Message::Event)) {
        std::lock_guard lock(mutex);
        // Drain has already moved this event from awaiting to failed; counting it again would make
        // awaiting negative.
        if (settled)
            return; // already counted when the sink drained
        --awaiting;
        ++counts.failed;
        changed.notify_all();
    }
}

void MqttSink::OnConnect(int result)
{
    if (result != 0) {
        std::fprintf(stderr, "ovn-host: the MQTT broker %s refused the connection (%s)\n", Target().c_str(),
                     mosquitto_connack_string(result));
        return;
    }
    {
        std::lock_guard lock(mutex);
        connected = true;
        // Messages not acknowledged before the connection was lost are sent again now.
        if (everConnected)
            counts.retried += awaiting;
        everConnected = true;
    }
    // Published outside the lock because Publish takes the mutex itself. It is repeated on each
    // connection, since the broker may have replaced the retained value with the last will.
    if (settings.status)
        Publish(StatusTopic(settings.prefix), kOnline, true, Message::Status);
}

void MqttSink::OnDisconnect()
{
    std::lock_guard lock(mutex);
    connected = false;
    // Wakes Drain, which stops waiting for the "offline" acknowledgement once the connection is
    // gone.
    changed.notify_all();
}

void MqttSink::OnPublish(int mid)
{
    std::lock_guard lock(mutex);
    // An unknown id belongs to a Publish call that has not recorded it yet.
    if (unacknowledged.count(mid) > 0)
        Acknowledged(mid);
    else
        early.insert(mid);
}

void MqttSink::Drain(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex);
    // A second call returns here, so leftover events are counted as failed once.
    if (settled)
        return;
    closed = true;
    changed.wait_until(lock, deadline, [&] { return awaiting == 0; });
    counts.failed += awaiting;
    awaiting = 0;
    settled = true;
    // Copied under the lock, because the lock must be free while Publish runs.
    const bool online = connected;
    lock.unlock();

    // A clean disconnect makes the broker discard the last will, so "offline" has to be sent
    // explicitly before Stop.
    if (settings.status && online) {
        const auto mid = Publish(StatusTopic(settings.prefix), kOffline, true, Message::Status);
        if (mid) {
            lock.lock();
            changed.wait_until(lock, std::max(deadline, std::chrono::steady_clock::now() + kStatusGrace),
                               [&] { return unacknowledged.count(*mid) == 0 || !connected; });
            lock.unlock();
        }
    }
    Stop();
}

SinkCounts MqttSink::Counts() const
{
    std::lock_guard lock(mutex);
    return counts;
}

void MqttSink::Stop()
{
    bool online = false, running = false;
    {
        std::lock_guard lock(mutex);
        closed = true;
        stopping = true;
        online = connected;
        running = loopRunning;
        loopRunning = false;
    }
    changed.notify_all();
    // The connector may have been inside Connect when stopping was set and may still start the
    // network thread. Only after the join is loopRunning final, which is why it is read a second
    // time below.
    if (connector.joinable())
        connector.join();
    {
        std::lock_guard lock(mutex);
        running = running || loopRunning;
        loopRunning = false;
    }
    if (!running)
        return;
    // A connected thread leaves its loop after the disconnect; one waiting to connect
    // again may sit in a long sleep or a blocking connect and is cancelled.
    mosquitto_disconnect(client.get());
    // This waits for the network thread, whose callbacks lock the mutex, so holding it here could
    // deadlock.
    mosquitto_loop_stop(client.get(), !online);
}

} // namespace OvnHost
