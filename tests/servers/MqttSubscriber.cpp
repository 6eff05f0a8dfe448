#include "MqttSubscriber.h"

#include <mosquitto.h>

#include <stdexcept>

MqttSubscriber::MqttSubscriber(int port, const std::string& topicFilter) : filter(topicFilter)
{
    client = OvnHost::MakeMosquittoClient(OvnHost::MosquittoLibrary::Instance(), nullptr, this);
    if (!client)
        throw std::runtime_error("no MQTT client");
    // Subscribing from the connect callback sends the request only after the broker has accepted
    // the connection, and repeats it after a reconnect.
    mosquitto_connect_callback_set(client.get(), [](mosquitto* handle, void* self, int result) {
        if (result == 0)
            mosquitto_subscribe(handle, nullptr, static_cast<MqttSubscriber*>(self)->filter.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(client.get(), [](mosquitto*, void* self, int, int, const int*) {
        auto* subscriber = static_cast<MqttSubscriber*>(self);
        std::lock_guard lock(subscriber->mutex);
        subscriber->subscribed = true;
        subscriber->changed.notify_all();
    });
    mosquitto_message_callback_set(client.get(), [](mosquitto*, void* self, const mosquitto_message* message) {
        auto* subscriber = static_cast<MqttSubscriber*>(self);
        // The library frees the message after the callback, so topic and payload are copied;
        // taking the payload by length keeps embedded zero bytes.
        MqttMessage kept{
            message->topic,
            std::string(static_cast<const char*>(message->payload), static_cast<size_t>(message->payloadlen)),
            message->retain};
        std::lock_guard lock(subscriber->mutex);
        subscriber->messages.push_back(std::move(kept));
        subscriber->changed.notify_all();
    });
    if (mosquitto_connect(client.get(), "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
        throw std::runtime_error("the subscriber cannot connect to 127.0.0.1:" + std::to_string(port));
    loopRunning = mosquitto_loop_start(client.get()) == MOSQ_ERR_SUCCESS;
    bool ready = false;
    {
        // This lock must end before StopLoop joins the network thread, whose callbacks take the
        // same mutex.
        std::unique_lock lock(mutex);
        ready = loopRunning && changed.wait_for(lock, std::chrono::seconds(30), [&] { return subscribed; });
    }
    if (!ready) {
        StopLoop(); // no destructor runs for a constructor that throws
        throw std::runtime_error("the subscription to " + filter + " was not acknowledged");
    }
}

MqttSubscriber::~MqttSubscriber()
{
    StopLoop();
}

void MqttSubscriber::StopLoop()
{
    if (loopRunning) {
        mosquitto_disconnect(client.get());
        // Without force, this waits for the thread to end by itself, which needs the disconnect
        // first.
        mosquitto_loop_stop(client.get(), false);
        loopRunning = false;
    }
}

MqttSubscriber::Messages MqttSubscriber::Received() const
{
    std::lock_guard lock(mutex);
    return messages;
}

bool MqttSubscriber::WaitFor(const std::function<bool(const Messages&)>& done, std::chrono::seconds limit) const
{
    std::unique_lock lock(mutex);
    // The predicate runs with the mutex held, so it must not call Received or WaitFor on this
    // subscriber.
    return changed.wait_for(lock, limit, [&] { return done(messages); });
}
