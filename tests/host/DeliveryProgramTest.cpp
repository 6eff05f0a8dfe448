// ovn-host delivering its events to an MQTT broker and to webhooks the tests start on
// 127.0.0.1, and its command line for them.
#include <signal.h>

#include <algorithm>
#include <filesystem>

#include <json/reader.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "ChildProcess.h"
#include "EventText.h"
#include "HostRun.h"
#include "HttpReceiver.h"
#include "LocalBroker.h"
#include "MqttSink.h"
#include "MqttSubscriber.h"
#include "Options.h"

namespace {

// The demo scene, small enough for a test; its target lists make many events.
const std::vector<std::string> kDemo = {"--quiet",       "--targets", "--demo-size",     "960x540",
                                        "--demo-frames", "60",        "--demo-vehicles", "3"};

// Works on a copy of kDemo, so a test's own options come after the shared ones and the constant
// stays the same for the next test.
std::vector<std::string> Demo(std::initializer_list<std::string> more)
{
    std::vector<std::string> arguments = kDemo;
    arguments.insert(arguments.end(), more);
    return arguments;
}

// Filters out the line that has a "summary" member and keeps the rest in the order printed. The
// size of the result is the number each sink's own event count is compared with, and the webhook
// test also relies on the order.
std::vector<Json::Value> EventLines(const HostRun& run)
{
    std::vector<Json::Value> events;
    for (const auto& line : run.lines)
        if (!line.isMember("summary"))
            events.push_back(line);
    return events;
}

// A text that does not parse marks the test as failed but does not stop it, so a caller in a loop
// goes on with whatever value the reader left. The message quotes at most 200 characters to keep
// the log readable.
Json::Value Parse(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        ADD_FAILURE() << "not JSON: " << errors << ": " << text.substr(0, 200);
    return value;
}

const Json::Value& SinkSummary(const HostRun& run, const std::string& kind)
{
    // Returned when no sink of that kind is in the summary. It is static because the function
    // returns a reference, which must outlive the call. Members looked up in this null value read
    // as null and their numbers as 0, so the caller's count checks fail instead of crashing.
    static const Json::Value none;
    for (const auto& sink : run.Summary()["sinks"])
        if (sink["sink"].asString() == kind)
            return sink;
    return none;
}

TEST(HostDelivery, EveryEventReachesTheBrokerUnderItsTopicAsItsLineWithStatusOnlineThenOffline)
{
    LocalBroker broker;
    broker.Start();
    // Subscribed before the host runs so that "online" is seen as well: a topic retains only its
    // last message, and by the end of the run that is "offline".
    MqttSubscriber subscriber(broker.Port(), "lpr/#");
    const HostRun run = RunHost(Demo({"--mqtt", broker.Address(), "--mqtt-prefix", "lpr", "--mqtt-status"}));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto events = EventLines(run);
    // With few or no events the comparisons below would pass while proving little, so the demo has
    // to give more than ten, at least one of them a recognized plate.
    ASSERT_GT(events.size(), 10u);
    ASSERT_FALSE(run.Events("plateRecognized").empty()) << run.errors;

    const Json::Value& summary = SinkSummary(run, "mqtt");
    EXPECT_EQ(summary["target"].asString(), broker.Address());
    EXPECT_EQ(summary["events"].asUInt(), events.size());
    EXPECT_EQ(summary["delivered"].asUInt(), events.size());
    EXPECT_EQ(summary["dropped"].asInt(), 0);
    EXPECT_EQ(summary["failed"].asInt(), 0);
    // The same counts must appear in the text on standard error; for 12 events it has to contain
    // "12 events, 12 delivered".
    EXPECT_NE(run.errors.find("sink mqtt " + broker.Address() + ": " + std::to_string(events.size()) + " events, " +
                              std::to_string(events.size()) + " delivered"),
              std::string::npos)
        << run.errors;

    // Delivered means acknowledged by the broker, which forwards it to the subscriber.
    const auto isEvent = [](const MqttMessage& message) { return message.topic != "lpr/status"; };
    // The host's exit does not mean that the subscriber has already read everything, so this waits
    // for both conditions: as many event messages as lines were printed, and "offline" as the last
    // message of all. An event arriving after "offline" would break the second one.
    ASSERT_TRUE(subscriber.WaitFor([&](const auto& messages) {
        return static_cast<size_t>(std::count_if(messages.begin(), messages.end(), isEvent)) >= events.size() &&
               !messages.empty() && messages.back().payload == "offline";
    })) << "the subscriber got "
        << subscriber.Received().size() << " messages for " << events.size() << " events";

    // Topic and payload are kept together as a pair, so the right event under the wrong topic is a
    // mismatch. Both sides go through CompactJson, which leaves differences in spacing out of the
    // comparison.
    std::vector<std::pair<std::string, std::string>> expected, received;
    for (const auto& line : events)
        expected.emplace_back("lpr/" + std::to_string(line["channel"].asInt()) + "/" + line["name"].asString(),
                              OvnHost::CompactJson(line));
    // Status payloads stay in the order they arrived, unlike the events, because "online" before
    // "offline" is part of what is tested.
    std::vector<std::string> status;
    for (const auto& message : subscriber.Received()) {
        if (isEvent(message))
            received.emplace_back(message.topic, OvnHost::CompactJson(Parse(message.payload)));
        else
            status.push_back(message.payload);
    }
    // Sorting both lists makes the comparison independent of the order of arrival, yet an event
    // that is missing, changed or delivered twice still shows, since equal pairs are not merged.
    std::sort(expected.begin(), expected.end());
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, expected);
    EXPECT_EQ(status, (std::vector<std::string>{"online", "offline"}));

    // "offline" stays retained for whoever subscribes later.
    MqttSubscriber later(broker.Port(), "lpr/status");
    // The host has ended by now, so whatever this new subscriber gets comes from the broker's
    // store. The retained flag checked below confirms it: a message passed on live to an existing
    // subscription does not carry it.
    ASSERT_TRUE(later.WaitFor([](const auto& messages) { return !messages.empty(); }));
    EXPECT_EQ(later.Received().front().payload, "offline");
    EXPECT_TRUE(later.Received().front().retained);
}

TEST(HostDelivery, AHostThatDiesLeavesOfflineAsItsLastWill)
{
    LocalBroker broker;
    broker.Start();
    MqttSubscriber subscriber(broker.Port(), "will/status");
    // The large frame count keeps the host busy, so that it is still running when the test kills
    // it; a host that finished by itself would not exercise the last will.
    std::vector<std::string> arguments = {OVN_HOST_BINARY, "--quiet",      "--no-events",    "--demo-frames",
                                          "100000",        "--mqtt",       broker.Address(), "--mqtt-prefix",
                                          "will",          "--mqtt-status"};
    ChildProcess host(arguments);
    ASSERT_TRUE(host.Started());

    // The result is only stored here and asserted after the kill, so the host is ended and reaped
    // whether or not it came online.
    const bool online = subscriber.WaitFor(
        [](const auto& messages) { return !messages.empty() && messages.back().payload == "online"; });
    // SIGKILL cannot be caught, so the host has no chance to publish "offline" itself; the message
    // can only come from the broker, which sends the will when the connection breaks.
    host.Signal(SIGKILL);
    host.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(online) << "the host never said it was online";
    // Calling back() without a check for an empty list is fine here, because the assertion above
    // has established that "online" was received.
    ASSERT_TRUE(subscriber.WaitFor([](const auto& messages) { return messages.back().payload == "offline"; }))
        << "no last will after the host died";
}

TEST(HostDelivery, EveryEventIsPostedToTheWebhookAsItsLineAndAServerErrorIsRetried)
{
    // One scripted reply: the first request is answered with a server error, and the requests
    // after it get the receiver's default reply.
    HttpReceiver receiver({Reply::ServerError});
    const HostRun run = RunHost(Demo({"--webhook", receiver.Url("/hook")}));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto events = EventLines(run);
    ASSERT_GT(events.size(), 10u);

    const Json::Value& summary = SinkSummary(run, "webhook");
    EXPECT_EQ(summary["events"].asUInt(), events.size());
    EXPECT_EQ(summary["delivered"].asUInt(), events.size());
    // The retry is counted on its own. The refused event still ends as one delivered event and
    // appears in neither dropped nor failed.
    EXPECT_EQ(summary["retried"].asInt(), 1);
    EXPECT_EQ(summary["dropped"].asInt(), 0);
    EXPECT_EQ(summary["failed"].asInt(), 0);

    // The first event twice (refused, then retried), then every other in the order printed.
    const auto requests = receiver.Requests();
    // One request more than there are events, for the single retry: 12 events make 13 requests.
    ASSERT_EQ(requests.size(), events.size() + 1);
    EXPECT_EQ(requests[0].body, requests[1].body);
    for (size_t index = 0; index < events.size(); ++index) {
        // Requests 0 and 1 both carry event 0, so event n is found at n + 1: event 1 is request 2.
        // This holds only while the sink finishes one event, retries included, before it sends the
        // next.
        const auto& request = requests[index + 1];
        EXPECT_EQ(request.path, "/hook");
        EXPECT_EQ(request.contentType, "application/json");
        EXPECT_EQ(Parse(request.body), events[index]) << "event " << index;
    }
}

TEST(HostDelivery, UnreachableReceiversLeaveTheRunGoingAndEveryEventCounted)
{
    // Both sinks are pointed at the same port, on which nothing listens, so neither can deliver
    // anything and each has to account for all the events by itself.
    const int closedPort = FreeLoopbackPort();
    const HostRun run =
        RunHost(Demo({"--mqtt", "127.0.0.1:" + std::to_string(closedPort), "--webhook",
                      "http://127.0.0.1:" + std::to_string(closedPort) + "/", "--sink-timeout", "0.5"}));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto events = EventLines(run);
    ASSERT_GT(events.size(), 10u) << "the run stopped for its receivers";
    EXPECT_NE(run.errors.find("is not reachable"), std::string::npos) << run.errors;
    for (const std::string kind : {"mqtt", "webhook"}) {
        SCOPED_TRACE(kind);
        const Json::Value& summary = SinkSummary(run, kind);
        EXPECT_EQ(summary["events"].asUInt(), events.size());
        EXPECT_EQ(summary["delivered"].asInt(), 0);
        // How the events divide between dropped and failed depends on timing, so only their sum is
        // fixed. It must equal the number of events, with none left uncounted.
        EXPECT_EQ(summary["dropped"].asUInt() + summary["failed"].asUInt(), events.size());
    }
}

// Standard base64 back to bytes (the test's own reading, not the host's writing).
std::vector<uint8_t> FromBase64(const std::string& text)
{
    // The position of a character in this string is its 6-bit value: 'T' is 19, 'W' is 22.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> bytes;
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        // Padding ends the data. The bits left over at that point are not a whole byte and are
        // discarded: "TQ==" gives the one byte 77.
        if (c == '=')
            break;
        const auto value = alphabet.find(c);
        // A character outside the alphabet, a line break included, voids the whole result, so the
        // sink has to write the text in one unbroken piece.
        if (value == std::string::npos)
            return {};
        // Each character adds six bits at the low end, and a byte is taken off the top as soon as
        // eight are there. For "TW" the group is 19 * 64 + 22 = 1238 with 12 bits; 1238 >> 4 gives
        // 77, the letter 'M', and 4 bits wait for the next character. Older bits stay in the group
        // above those still needed; the cast to a byte cuts them off.
        group = group << 6 | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>(group >> bits));
        }
    }
    return bytes;
}

TEST(HostDelivery, PlateEventsCarryTheirCropAsBase64OrAsTheNameOfItsFile)
{
    TemporaryFolder out;
    for (const std::string mode : {"base64", "files"}) {
        SCOPED_TRACE(mode);
        // Receiver and snapshot folder are new for each mode, so neither requests nor crop files
        // of the first can satisfy the checks of the second.
        HttpReceiver receiver({});
        const std::string shots = out / mode;
        const HostRun run = RunHost(Demo({"--event-crops", mode, "--snapshots", shots, "--webhook", receiver.Url()}));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        int plates = 0;
        for (const auto& request : receiver.Requests()) {
            const Json::Value event = Parse(request.body);
            if (event["name"].asString() != "plateRecognized")
                continue;
            ++plates;
            // The rectangle holds left, top, right and bottom as fractions of the frame. From 0.25
            // to 0.35 across is 0.1 * 960 = 96 pixels, and the crop may differ from that by 3. The
            // 960 and 540 below repeat the --demo-size in kDemo and have to change with it.
            const Json::Value& box = event["json"]["Hypotheses"][0]["PlateRectangle"];
            if (mode == "base64") {
                const auto jpeg = FromBase64(event["plateCropJpeg"].asString());
                const cv::Mat crop = cv::imdecode(jpeg, cv::IMREAD_COLOR);
                ASSERT_FALSE(crop.empty()) << "no JPEG in the event";
                // The plate's own pixels, rounded out to whole chroma samples.
                EXPECT_NEAR(crop.cols, (box[2].asDouble() - box[0].asDouble()) * 960, 3);
                EXPECT_NEAR(crop.rows, (box[3].asDouble() - box[1].asDouble()) * 540, 3);
            } else {
                EXPECT_FALSE(event.isMember("plateCropJpeg"));
                ASSERT_TRUE(event["plateCrop"].isString());
                EXPECT_TRUE(std::filesystem::is_regular_file(shots + "/" + event["plateCrop"].asString()));
            }
        }
        // The checks above run only for recognized plates, so without this count a run that found
        // none would pass.
        EXPECT_GT(plates, 0) << run.errors;
    }
}

// The message is a fragment looked for inside the error text, not the whole text, so the rest of
// the wording can change without touching the table.
struct OptionCase {
    std::vector<std::string> arguments;
    const char* message; // empty: accepted
};

TEST(HostDelivery, OptionsTakeValidAddressesAndNameWhatIsWrongWithOthers)
{
    // Covers the less usual forms: an IPv6 address in brackets, which are removed from the host, a
    // scheme in capitals, and --webhook given twice, which adds a second receiver where a second
    // --mqtt is an error.
    const auto accepted = ParseArguments({"--mqtt", "[::1]:1884", "--mqtt-prefix", "site/gate", "--mqtt-status",
                                          "--webhook", "http://127.0.0.1:8080/a", "--webhook", "HTTPS://example.org",
                                          "--sink-timeout", "0.25", "--event-crops", "base64"});
    EXPECT_EQ(accepted.delivery.mqttHost, "::1");
    EXPECT_EQ(accepted.delivery.mqttPort, 1884);
    EXPECT_EQ(accepted.delivery.mqttPrefix, "site/gate");
    EXPECT_TRUE(accepted.delivery.mqttStatus);
    EXPECT_EQ(accepted.delivery.webhooks.size(), 2u);
    // Seconds on the command line become whole milliseconds: 0.25 is 250.
    EXPECT_EQ(accepted.delivery.timeoutMs, 250);
    EXPECT_EQ(accepted.delivery.crops, OvnHost::EventCrops::Base64);
    EXPECT_EQ(ParseArguments({"--mqtt", "broker.local"}).delivery.mqttPort, 1883);

    // The 19 characters before the filler bring this to 2067, over the limit of 2048.
    const std::string longUrl = "http://example.org/" + std::string(2048, 'a');
    // Ports 0 and 65536 lie just outside the range on either side. The prefix rows also give a
    // valid --mqtt, so that the prefix is the only thing wrong with them.
    const std::vector<OptionCase> rejected = {
        {{"--mqtt", ":1883"}, "--mqtt takes HOST[:PORT]"},
        {{"--mqtt", "broker:0"}, "port is 1 to 65535"},
        {{"--mqtt", "broker:65536"}, "port is 1 to 65535"},
        {{"--mqtt", "broker:mqtt"}, "takes a number"},
        {{"--mqtt", "bro ker"}, "--mqtt takes HOST[:PORT]"},
        {{"--mqtt", "[::1"}, "--mqtt takes HOST[:PORT]"},
        {{"--mqtt", "a", "--mqtt", "b"}, "--mqtt is given once"},
        {{"--mqtt", "a", "--mqtt-prefix", "lpr/+"}, "--mqtt-prefix takes a topic"},
        {{"--mqtt", "a", "--mqtt-prefix", "/lpr"}, "--mqtt-prefix takes a topic"},
        {{"--mqtt-status"}, "--mqtt-status requires --mqtt"},
        {{"--webhook", "ftp://example.org/"}, "--webhook takes an http:// or https:// URL"},
        {{"--webhook", "http://"}, "--webhook takes an http:// or https:// URL"},
        {{"--webhook", "http://example.org/a b"}, "--webhook takes an http:// or https:// URL"},
        {{"--webhook", longUrl}, "up to 2048 characters"},
        {{"--sink-timeout", "0"}, "--sink-timeout takes seconds"},
        {{"--event-crops", "jpeg"}, "--event-crops takes none, base64 or files"},
        {{"--event-crops", "files"}, "needs --snapshots"},
    };
    for (const auto& bad : rejected) {
        SCOPED_TRACE(bad.arguments.front() + " " + bad.arguments.back());
        try {
            ParseArguments(bad.arguments);
            // Reached only when ParseArguments returns. An exception of another type is not caught
            // here and fails the test too, so the error has to be a UsageError.
            ADD_FAILURE() << "accepted";
        } catch (const OvnHost::UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos) << error.what();
        }
    }
}

} // namespace
