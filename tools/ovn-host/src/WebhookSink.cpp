/*
 * Hands event JSON from the calling threads to one worker thread, which posts it over HTTP.
 * Deliver only queues or refuses an event, so callers never wait for the network; Work takes
 * events in order, and Post classes each attempt as delivered, worth retrying or failed. The mutex
 * guards the queue, the flags and the counts, and one condition variable wakes both the worker and
 * a waiting Drain. Drain lets the queue empty until its deadline, then Stop ends the worker and
 * counts what is left as failed.
 */
#include "WebhookSink.h"

#include <cstdio>

namespace OvnHost {

namespace {
enum class HttpStatus : long {
    RequestTimeout = 408,
    TooManyRequests = 429,
};

bool Success(long status)
{
    return status >= 200 && status < 300;
}

// Statuses that may pass with time; another 4xx, such as 404, would meet the same refusal again.
bool WorthRetrying(long status)
{
    return status >= 500 || status == static_cast<long>(HttpStatus::RequestTimeout) ||
           status == static_cast<long>(HttpStatus::TooManyRequests);
}

bool WorthRetrying(CURLcode code)
{
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    // Progress causes this code when the sink stops, so a retry would only delay the shutdown.
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_PEER_FAILED_VERIFICATION:
        return false;
    default:
        return true; // refused or lost connections, time-outs, empty answers
    }
}
} // namespace

WebhookSink::WebhookSink(WebhookSettings webhookSettings)
    : settings(std::move(webhookSettings)), library(CurlLibrary::Instance()), easy(MakeCurlEasy(library))
{
    // No worker starts in this case; Deliver checks easy as well and counts each event as failed.
    if (!easy) {
        std::fprintf(stderr, "ovn-host: cannot set up HTTP; every event for %s fails\n", settings.url.c_str());
        return;
    }
    headers = AppendHeader(std::move(headers), "Content-Type: application/json");
    headers = AppendHeader(std::move(headers), "Expect:"); // no 100-continue round trip for larger bodies
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, settings.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl keeps the pointer to this list without copying it, so headers has to live as long as
    // the handle is used.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L); // time-outs without signals: we are not alone in the process
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "ovn-host");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WebhookSink::Discard);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &WebhookSink::Progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    // libcurl calls the progress function only when this option is 0.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    worker = std::thread([this] { Work(); });
}

WebhookSink::~WebhookSink()
{
    Stop();
}

void WebhookSink::Deliver(int, const std::string&, const std::string& json)
{
    {
        std::lock_guard lock(mutex);
        ++counts.events;
        if (closed || !easy) {
            ++counts.failed;
            return;
        }
        // The event the worker holds is no longer in the queue, so it does not count towards the
        // limit.
        if (static_cast<long>(queue.size()) >= settings.queueLimit) {
            ++counts.dropped;
            return;
        }
        queue.push_back(json);
    }
    changed.notify_all();
}

void WebhookSink::Work()
{
    while (true) {
        std::string body;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopping.load() || !queue.empty(); });
            if (stopping.load())
                return;
            body = std::move(queue.front());
            queue.pop_front();
            // Set under the same lock as the pop, so Drain cannot find an empty queue while an
            // event is still in hand.
            busy = true;
        }
        Outcome outcome = Post(body);
        auto wait = settings.backoff;
        // With the default settings the waits are 250, 500 and 1000 ms, which makes four attempts
        // at most. A stop during a wait leaves the outcome at Retry, which is counted as failed
        // below.
        for (int retry = 0; outcome == Outcome::Retry && retry < settings.retries; ++retry, wait *= 2) {
            {
                std::unique_lock lock(mutex);
                if (changed.wait_for(lock, wait, [&] { return stopping.load(); }))
                    break;
                ++counts.retried;
            }
            outcome = Post(body);
        }
        {
            std::lock_guard lock(mutex);
            if (outcome == Outcome::Delivered)
                ++counts.delivered;
            else
                ++counts.failed;
            busy = false;
        }
        changed.notify_all();
    }
}

WebhookSink::Outcome WebhookSink::Post(const std::string& body)
{
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // libcurl does not copy the body; it stays valid because Work keeps the string until Post
    // returns.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK)
        return WorthRetrying(code) ? Outcome::Retry : Outcome::Failed;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (Success(status))
        return Outcome::Delivered;
    return WorthRetrying(status) ? Outcome::Retry : Outcome::Failed;
}

int WebhookSink::Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
{
    // A non-zero result makes libcurl abort the transfer, so Stop need not wait for the full
    // time-out.
    return static_cast<WebhookSink*>(self)->stopping.load() ? 1 : 0;
}

size_t WebhookSink::Discard(char*, size_t size, size_t count, void*) noexcept
{
    // Claiming all bytes keeps the transfer going; a smaller number would be taken as a write
    // error.
    return size * count;
}

void WebhookSink::Drain(std::chrono::steady_clock::time_point deadline)
{
    {
        std::unique_lock lock(mutex);
        closed = true;
        changed.wait_until(lock, deadline, [&] { return queue.empty() && !busy; });
    }
    Stop();
}

// Runs again from the destructor after a Drain: the thread is then no longer joinable and the
// queue is empty, so nothing is counted twice.
void WebhookSink::Stop()
{
    {
        std::lock_guard lock(mutex);
        closed = true;
        // Changed under the mutex so that the worker cannot miss the wake-up between testing its
        // condition and going to sleep. The lock is released before the join because the worker
        // needs it to finish.
        stopping = true;
    }
    changed.notify_all();
    if (worker.joinable())
        worker.join();
    // What the worker never took is lost; the event it held was counted by the worker.
    std::lock_guard lock(mutex);
    counts.failed += static_cast<long>(queue.size());
    queue.clear();
}

SinkCounts WebhookSink::Counts() const
{
    std::lock_guard lock(mutex);
    return counts;
}

} // namespace OvnHost
