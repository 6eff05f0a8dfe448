// The event sinks on their own, against servers the tests start on 127.0.0.1.
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "HttpReceiver.h"
#include "LocalBroker.h"
#include "MqttSink.h"
#include "MqttSubscriber.h"
#include "WebhookSink.h"

namespace {

using namespace std::chrono_literals;
using OvnHost::SinkCounts;

// The number makes each body different, which lets the tests tell from the requests which events
// arrived and in what order.
std::string EventText(int n)
{
    return R"({"channel":0,"name":"plateRecognized","n":)" + std::to_string(n) + "}";
}

// A deadline far enough away that it should not decide the outcome. It counts from the moment of
// the call, so it is asked for anew at each Drain.
std::chrono::steady_clock::time_point Generously()
{
    return std::chrono::steady_clock::now() + 60s;
}

// Holds once Drain has returned. Before that, events still queued or in flight are in none of the
// three sums. Retries are left out, because a retried event still ends in just one of them.
void ExpectEveryEventAccountedFor(const SinkCounts& counts)
{
    EXPECT_EQ(counts.delivered + counts.dropped + counts.failed, counts.events)
        << "delivered " << counts.delivered << ", dropped " << counts.dropped << ", failed " << counts.failed;
}

OvnHost::WebhookSettings WebhookTo(const HttpReceiver& receiver, std::chrono::milliseconds timeout)
{
    OvnHost::WebhookSettings settings;
    settings.url = receiver.Url();
    settings.timeout = timeout;
    // Keeps the pauses between attempts short, so the cases with several retries do not slow the
    // test down.
    settings.backoff = 1ms;
    return settings;
}

// One event sent against a scripted series of replies. In each row delivered and failed add up to
// 1, and requests is retried plus one for the first attempt.
struct RetryCase {
    const char* what;
    std::vector<Reply> replies;
    std::chrono::milliseconds timeout;
    long delivered, retried, failed;
    size_t requests;
};

TEST(WebhookSink, RetriesServerErrorsAndTimeOutsAFewTimesThenGivesUp)
{
    // The row of four server errors fixes the limit: one attempt and three retries, after which
    // the Ok in fifth place must never be asked for. The Ok after NotFound serves the same
    // purpose. Only the row with Hold has a short time-out, since it has to wait for it to pass;
    // the others allow 10 s so that a slow machine causes no extra retries.
    const std::vector<RetryCase> cases = {
        {"accepted at once", {Reply::Ok}, 10s, 1, 0, 0, 1},
        {"two server errors, then accepted", {Reply::ServerError, Reply::ServerError, Reply::Ok}, 10s, 1, 2, 0, 3},
        {"a time-out, then accepted", {Reply::Hold, Reply::Ok}, 1s, 1, 1, 0, 2},
        {"a server error on every attempt",
         {Reply::ServerError, Reply::ServerError, Reply::ServerError, Reply::ServerError, Reply::Ok},
         10s,
         0,
         3,
         1,
         4},
        {"not found: not worth retrying", {Reply::NotFound, Reply::Ok}, 10s, 0, 0, 1, 1},
    };
    for (const auto& retry : cases) {
        SCOPED_TRACE(retry.what);
        HttpReceiver receiver(retry.replies);
        OvnHost::WebhookSink sink(WebhookTo(receiver, retry.timeout));
        sink.Deliver(0, "plateRecognized", EventText(7));
        // Deliver only queues the event, so the counts and requests are final only after the
        // drain.
        sink.Drain(Generously());
        const SinkCounts counts = sink.Counts();
        EXPECT_EQ(counts.events, 1);
        EXPECT_EQ(counts.delivered, retry.delivered);
        EXPECT_EQ(counts.retried, retry.retried);
        EXPECT_EQ(counts.failed, retry.failed);
        const auto requests = receiver.Requests();
        ASSERT_EQ(requests.size(), retry.requests);
        // A retry must repeat the whole request, so each attempt is checked in the same way.
        for (const auto& request : requests) {
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.path, "/events");
            EXPECT_EQ(request.contentType, "application/json");
            EXPECT_EQ(request.body, EventText(7));
        }
    }
}

TEST(WebhookSink, AStalledReceiverNeitherBlocksTheCallerNorLosesCount)
{
    HttpReceiver receiver({Reply::Hold});
    // An hour, so that the held request cannot end by a time-out while the test is looking at it.
    auto settings = WebhookTo(receiver, 1h);
    settings.queueLimit = 4;
    OvnHost::WebhookSink sink(settings);
    sink.Deliver(0, "plateRecognized", EventText(0));
    // The worker must have taken event 0 off the queue before more are added. Otherwise it would
    // occupy one of the four places, and 17 events would be dropped instead of 16.
    ASSERT_TRUE(receiver.WaitUntilHolding()) << "the first event never reached the receiver";

    // The receiver holds the worker's request until released. A Deliver that waited for
    // the receiver would never return; the watchdog then releases it and fails the test.
    constexpr int kMore = 20;
    std::promise<void> done;
    std::thread caller([&] {
        for (int n = 1; n <= kMore; ++n)
            sink.Deliver(0, "plateRecognized", EventText(n));
        done.set_value();
    });
    const bool returned = done.get_future().wait_for(60s) == std::future_status::ready;
    // Both are read before Release, since afterwards the worker moves on and the counts change.
    const bool stillHeld = receiver.Holding();
    const SinkCounts whileHeld = sink.Counts();
    receiver.Release();
    // Joined before the assertion, which leaves the function when it fails: destroying a thread
    // that is still joinable would end the whole test program.
    caller.join();
    ASSERT_TRUE(returned) << "Deliver waited for a stalled receiver";
    EXPECT_TRUE(stillHeld);
    EXPECT_EQ(whileHeld.events, 1 + kMore);
    EXPECT_EQ(whileHeld.dropped, kMore - 4) << "the queue holds 4 besides the event in flight";
    EXPECT_EQ(whileHeld.delivered, 0);

    sink.Drain(Generously());
    const SinkCounts counts = sink.Counts();
    // The held event and the four queued ones; with the 16 dropped they make up the 21 given.
    EXPECT_EQ(counts.delivered, 5);
    EXPECT_EQ(counts.failed, 0);
    ExpectEveryEventAccountedFor(counts);
    // The held event, then the queued ones in their order.
    const auto requests = receiver.Requests();
    ASSERT_EQ(requests.size(), 5u);
    // Bodies 0 to 4 in order show that a full queue turns away the new event and keeps the older
    // ones.
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(requests[static_cast<size_t>(n)].body, EventText(n));
}

TEST(WebhookSink, DrainingStopsAtTheDeadlineAndCountsWhatWasLeftFailed)
{
    HttpReceiver receiver({}, Reply::Hold); // never answers
    auto settings = WebhookTo(receiver, 1h);
    settings.queueLimit = 3;
    OvnHost::WebhookSink sink(settings);
    sink.Deliver(0, "plateRecognized", EventText(0));
    ASSERT_TRUE(receiver.WaitUntilHolding());
    // With event 0 in flight, 1 to 3 fill the queue and 4 and 5 are dropped.
    for (int n = 1; n <= 5; ++n)
        sink.Deliver(0, "plateRecognized", EventText(n));

    // Returns although the request in flight would wait an hour.
    sink.Drain(std::chrono::steady_clock::now() + 100ms);
    sink.Deliver(0, "plateRecognized", EventText(6)); // after the end: failed, not lost
    // Seven events in all: 2 dropped, and 5 failed because the deadline passed or the sink had
    // already ended.
    const SinkCounts counts = sink.Counts();
    EXPECT_EQ(counts.events, 7);
    EXPECT_EQ(counts.delivered, 0);
    EXPECT_EQ(counts.dropped, 2);
    EXPECT_EQ(counts.failed, 5) << "the held event, three queued and the late one";
    ExpectEveryEventAccountedFor(counts);
}

// A slash separates levels in MQTT and + and # are wildcards, so in an event name each becomes an
// underscore and the name stays a single level. The prefix keeps its slashes, and an empty name is
// replaced by "event" so that the last level is not empty.
TEST(MqttSink, TopicIsPrefixChannelAndEventNameWithoutWildcards)
{
    EXPECT_EQ(OvnHost::MqttSink::Topic("ovn", 0, "plateRecognized"), "ovn/0/plateRecognized");
    EXPECT_EQ(OvnHost::MqttSink::Topic("site/gate", 3, "a/b+c#"), "site/gate/3/a_b_c_");
    EXPECT_EQ(OvnHost::MqttSink::Topic("ovn", 1, ""), "ovn/1/event");
}

OvnHost::MqttSettings MqttTo(const LocalBroker& broker, const std::string& prefix)
{
    OvnHost::MqttSettings settings;
    settings.host = "127.0.0.1";
    settings.port = broker.Port();
    settings.prefix = prefix;
    return settings;
}

TEST(MqttSink, EventsQueuedBeforeTheBrokerIsUpAreDeliveredOnceItIs)
{
    LocalBroker broker; // its port is known, nothing listens on it yet
    // Created while nothing listens on the port, so the sink has to accept events without a
    // connection and go on trying until the broker is up.
    OvnHost::MqttSink sink(MqttTo(broker, "late"));
    for (int n = 0; n < 3; ++n)
        sink.Deliver(0, "plateRecognized", EventText(n));
    broker.Start();
    sink.Drain(Generously());
    const SinkCounts counts = sink.Counts();
    EXPECT_EQ(counts.events, 3);
    EXPECT_EQ(counts.delivered, 3);
    ExpectEveryEventAccountedFor(counts);
}

TEST(MqttSink, ABrokerThatGoesAwayLeavesItsEventsCountedNotLost)
{
    LocalBroker broker;
    broker.Start();
    MqttSubscriber subscriber(broker.Port(), "gone/#");
    OvnHost::MqttSink sink(MqttTo(broker, "gone"));
    sink.Deliver(0, "plateRecognized", EventText(0));
    // Makes sure event 0 got through before the broker stops, so that only the two later events
    // depend on what the sink does without one.
    ASSERT_TRUE(subscriber.WaitFor([](const auto& messages) { return messages.size() == 1; }));
    EXPECT_EQ(subscriber.Received()[0].topic, "gone/0/plateRecognized");
    EXPECT_EQ(subscriber.Received()[0].payload, EventText(0));
    broker.Stop();
    sink.Deliver(0, "plateRecognized", EventText(1));
    sink.Deliver(1, "plateRecognized", EventText(2));
    sink.Drain(std::chrono::steady_clock::now() + 200ms);
    const SinkCounts counts = sink.Counts();
    EXPECT_EQ(counts.events, 3);
    // Not exactly 2: the subscriber having event 0 does not prove that the sink had received the
    // broker's acknowledgement before the stop, so that event may count as failed as well.
    EXPECT_GE(counts.failed, 2);
    ExpectEveryEventAccountedFor(counts);
}

} // namespace
