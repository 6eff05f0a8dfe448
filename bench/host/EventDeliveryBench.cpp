// What delivering one event costs the processing thread: the JSON line printed (the
// reference), then the same with each sink added, against a broker and an HTTP receiver
// on 127.0.0.1, and with the plate's crop in the event as base64. The goal is under 1 ms
// added per event. Each run makes fewer events than the sinks' queues hold, so none is
// dropped: the figure is the cost of handing an event over, not of refusing it.
#include <chrono>
#include <cstdio>

#include <benchmark/benchmark.h>

#include "Base64.h"
#include "EventText.h"
#include "HttpReceiver.h"
#include "LocalBroker.h"
#include "MqttSink.h"
#include "Snapshots.h"
#include "WebhookSink.h"

namespace {

constexpr int kEvents = 5000;

// A plate event as the plug-in reports it, with its "Json" document.
Json::Value PlateLine()
{
    OvnHost::EventRecord record;
    record.name = "plateRecognized";
    record.time = 1'750'000'000'040ULL;
    record.properties["DetectorsGroup"] = "LprDetector";
    record.properties["ObjectId"] = 17;
    record.properties["Json"] = R"({"Hypotheses":[{"PlateFull":"AB123CD","Country":"France","Reliability":0.97,)"
                                R"("PlateRectangle":[0.41,0.62,0.49,0.66],"Direction":"Incoming","Speed":47.5}],)"
                                R"("TimeBest":"20250615T150000.040000","TimeBegin":"20250615T145958.000000",)"
                                R"("TimeEnd":"20250615T150001.200000","VehicleType":"Car","VehicleColor":"Grey"})";
    return OvnHost::EventJson(0, record, false);
}

struct NullStream {
    FILE* file = std::fopen("/dev/null", "w");
    ~NullStream() { std::fclose(file); }
};

// The reference: the line made and written, as the host prints it.
void PrintLine(OvnHost::LineWriter& writer, const Json::Value& line, std::string& text)
{
    text = OvnHost::CompactJson(line);
    writer.WriteText(text);
}

void Print(benchmark::State& state)
{
    NullStream out;
    OvnHost::LineWriter writer(out.file);
    const Json::Value line = PlateLine();
    std::string text;
    for (auto _ : state)
        PrintLine(writer, line, text);
}

// The line printed and handed to the sink, per event; the sink drains after the timing.
void PrintAndDeliver(benchmark::State& state, OvnHost::EventSink& sink, std::chrono::seconds drainLimit)
{
    NullStream out;
    OvnHost::LineWriter writer(out.file);
    const Json::Value line = PlateLine();
    std::string text;
    for (auto _ : state) {
        PrintLine(writer, line, text);
        sink.Deliver(0, "plateRecognized", text);
    }
    sink.Drain(std::chrono::steady_clock::now() + drainLimit);
    state.counters["delivered"] = static_cast<double>(sink.Counts().delivered);
    state.counters["dropped"] = static_cast<double>(sink.Counts().dropped + sink.Counts().failed);
}

void PrintAndMqtt(benchmark::State& state)
{
    LocalBroker broker;
    broker.Start();
    OvnHost::MqttSettings settings;
    settings.host = "127.0.0.1";
    settings.port = broker.Port();
    OvnHost::MqttSink sink(settings);
    PrintAndDeliver(state, sink, std::chrono::seconds(30));
}

void PrintAndWebhook(benchmark::State& state)
{
    HttpReceiver receiver({});
    OvnHost::WebhookSettings settings;
    settings.url = receiver.Url();
    settings.queueLimit = 2 * kEvents;
    OvnHost::WebhookSink sink(settings);
    PrintAndDeliver(state, sink, std::chrono::seconds(60));
}

// The line with the plate's crop from a 1920x1080 frame as base64 (--event-crops base64).
void PrintWithBase64Crop(benchmark::State& state)
{
    NullStream out;
    OvnHost::LineWriter writer(out.file);
    OvnHost::Frame frame;
    frame.Allocate(1920, 1080);
    for (size_t index = 0; index < frame.y.size(); ++index)
        frame.y[index] = static_cast<uint8_t>(index * 7 + index / 1920);
    std::fill(frame.u.begin(), frame.u.end(), 120);
    std::fill(frame.v.begin(), frame.v.end(), 136);
    const Json::Value plain = PlateLine();
    const auto box = OvnHost::PlateBox(plain["json"]);
    std::string text;
    for (auto _ : state) {
        Json::Value line = plain;
        line["plateCropJpeg"] = OvnHost::Base64(OvnHost::PlateJpeg(frame, *box));
        PrintLine(writer, line, text);
    }
}

BENCHMARK(Print)->Name("EventDelivery/print")->Iterations(kEvents)->Unit(benchmark::kMicrosecond);
BENCHMARK(PrintAndMqtt)->Name("EventDelivery/print+mqtt")->Iterations(kEvents)->Unit(benchmark::kMicrosecond);
BENCHMARK(PrintAndWebhook)->Name("EventDelivery/print+webhook")->Iterations(kEvents)->Unit(benchmark::kMicrosecond);
BENCHMARK(PrintWithBase64Crop)
    ->Name("EventDelivery/print+base64crop")
    ->Iterations(kEvents)
    ->Unit(benchmark::kMicrosecond);

} // namespace
