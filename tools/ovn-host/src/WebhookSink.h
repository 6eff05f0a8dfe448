#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "Curl.h"
#include "EventSink.h"

namespace OvnHost {

struct WebhookSettings {
    std::string url;
    std::chrono::milliseconds timeout{5000}; // per request, connecting included
    long queueLimit = 1000;                  // events waiting for the worker; more are dropped
    int retries = 3;                         // attempts after an event's first
    std::chrono::milliseconds backoff{250};  // wait before the first retry, doubled for each next one
};

// POSTs each event's JSON (Content-Type application/json) from a worker thread of its
// own, one event at a time over a kept-alive connection. Transport errors, time-outs,
// 408, 429 and 5xx answers are retried with back-off; other answers fail the event.
class WebhookSink final : public EventSink {
public:
    explicit WebhookSink(WebhookSettings settings);
    ~WebhookSink() override;
    WebhookSink(const WebhookSink&) = delete;
    WebhookSink& operator=(const WebhookSink&) = delete;

    void Deliver(int channel, const std::string& eventName, const std::string& json) override;
    void Drain(std::chrono::steady_clock::time_point deadline) override;
    SinkCounts Counts() const override;
    std::string Kind() const override { return "webhook"; }
    std::string Target() const override { return settings.url; }

private:
    enum class Outcome { Delivered, Retry, Failed };

    void Work();
    Outcome Post(const std::string& body);
    void Stop();
    // libcurl's progress callback: ends a transfer once the sink stops.
    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept;
    static size_t Discard(char*, size_t size, size_t count, void*) noexcept;

    WebhookSettings settings;
    const CurlLibrary& library;
    CurlEasy easy; // the worker's alone once it runs
    CurlHeaders headers;

    mutable std::mutex mutex; // guards what follows; never held while calling libcurl
    std::condition_variable changed;
    std::deque<std::string> queue;
    bool busy = false;   // the worker holds an event
    bool closed = false; // draining: new events fail
    std::atomic<bool> stopping{false};
    SinkCounts counts;

    std::thread worker; // last: starts once everything it uses is made
};

} // namespace OvnHost
