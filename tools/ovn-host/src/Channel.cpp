#include "Channel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "Base64.h"
#include "HostBuffers.h"
#include "HostLogger.h"
#include "Snapshots.h"

namespace OvnHost {

namespace {
constexpr size_t kRecentFrames = 75; // 3 s at 25 fps: tracks report their best frame late
// More than the frames a tracker waits for a hidden plate to come back.
constexpr int kTailFrames = 40;
constexpr uint64_t kTailIntervalMs = 40;
// The empty frames before the input lie in the hour before it, the last at least a minute
// before it, so that no frame thinning of the plug-in takes the first frame for a repeat.
constexpr uint64_t kWarmUpSpanMs = 3'600'000;
constexpr uint64_t kWarmUpGapMs = 60'000;
constexpr auto kWarmUpPatience = std::chrono::seconds(30);
constexpr auto kWarmUpPoll = std::chrono::milliseconds(5);

// An empty grey frame of the size of another.
Frame BlankLike(const Frame& other)
{
    Frame blank;
    blank.Allocate(other.width, other.height);
    std::fill(blank.y.begin(), blank.y.end(), uint8_t{128});
    std::fill(blank.u.begin(), blank.u.end(), uint8_t{128});
    std::fill(blank.v.begin(), blank.v.end(), uint8_t{128});
    return blank;
}
} // namespace

Json::Value PlateEvent::Hypothesis() const
{
    const Json::Value& hypotheses = document["Hypotheses"];
    return hypotheses.isArray() && !hypotheses.empty() ? hypotheses[0] : Json::Value();
}

std::string PlateEvent::ShownText() const
{
    const Json::Value text = Hypothesis()["PlateFull"];
    return Recognized() && text.isString() ? text.asString() : "(unreadable)";
}

Channel::Channel(ChannelSettings channelSettings, std::unique_ptr<FrameSource> frameSource, LineWriter& lineWriter,
                 EventSinks* eventSinks)
    : settings(std::move(channelSettings)), source(std::move(frameSource)), writer(lineWriter),
      sinks(eventSinks != nullptr && !eventSinks->Empty() ? eventSinks : nullptr)
{
    factory = std::make_unique<EventFactory>([this](EventRecord&& record) { OnEvent(std::move(record)); }, &sink);
}

Channel::~Channel() = default;

void Channel::Attach(OVN8::Analytics::IDetector* detector)
{
    receiver = OVN8::QueryAs<OVN8::Analytics::IMediaReceiver>(detector);
}

long Channel::ExpectedFrames() const
{
    const long expected = source->ExpectedFrames();
    return settings.maxFrames > 0 && (expected == 0 || expected > settings.maxFrames) ? settings.maxFrames : expected;
}

double Channel::InputSeconds() const
{
    const double rate = source->FrameRate();
    if (lastTime > firstTime)
        return (lastTime - firstTime) / 1000.0 + (rate > 0 ? 1.0 / rate : 0);
    return rate > 0 ? frames.load() / rate : 0;
}

void Channel::Run()
{
    // Timed from the first frame: a live source's connecting is not processing time.
    auto start = std::chrono::steady_clock::now();
    const bool keepFrames = !settings.snapshotsDir.empty() || settings.crops == EventCrops::Base64;
    uint64_t previousTime = 0;
    FramePtr last;
    while ((settings.maxFrames <= 0 || frames.load() < settings.maxFrames) && !stopRequested.load()) {
        auto frame = std::make_shared<Frame>();
        if (!source->Next(*frame))
            break;
        if (frames.load() == 0) {
            firstTime = frame->timeMs;
            if (settings.warmUp)
                WarmUp(*frame, SourceIntervalMs());
            start = std::chrono::steady_clock::now();
        }
        previousTime = lastTime;
        lastTime = frame->timeMs;
        if (keepFrames) {
            std::lock_guard lock(mutex);
            recentFrames.push_back(frame);
            if (recentFrames.size() > kRecentFrames)
                recentFrames.pop_front();
        }
        Send(frame);
        ++frames;
        rates.Add(frame->timeMs, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        last = std::move(frame);
    }
    source->Stop(); // a live source's reader ends here
    if (last)
        // A lone picture has no interval of its own: its source's rate gives one.
        RunOutTracks(*last,
                     frames.load() > 1 && lastTime > previousTime ? lastTime - previousTime : SourceIntervalMs());
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

uint64_t Channel::SourceIntervalMs() const
{
    return source->FrameRate() > 0 ? static_cast<uint64_t>(1000 / source->FrameRate()) : kTailIntervalMs;
}

void Channel::Stop()
{
    stopRequested = true;
    source->Stop();
}

void Channel::Send(const FramePtr& frame)
{
    OVN8::MFF::IMultimediaBuffer* buffer = nullptr;
    if (settings.gpuPath)
        buffer = new Nv12FrameBuffer(*frame);
    else
        buffer = new PlanarFrameBuffer(frame);
    if (receiver != nullptr) {
        // Receive releases the buffer whatever it answers.
        if (receiver->Receive(buffer) != 0)
            ++receiveErrors;
        factory->Collect();
    } else {
        buffer->Release();
    }
}

void Channel::WarmUp(const Frame& first, uint64_t intervalMs)
{
    // The plug-in builds its engine in the background and lets frames pass unread until it
    // is ready: a folder's first picture or a file's first frames would go unread, more of
    // them the busier the machine. Empty frames before the input wait for it; the plug-in
    // says on this thread when its engine is ready.
    if (receiver == nullptr || first.timeMs < kWarmUpSpanMs || intervalMs == 0)
        return;
    const Frame blank = BlankLike(first);
    const EngineReadyWatch watch;
    warmingUp = true;
    const auto deadline = std::chrono::steady_clock::now() + kWarmUpPatience;
    for (uint64_t time = first.timeMs - kWarmUpSpanMs; time + kWarmUpGapMs <= first.timeMs && !stopRequested.load();
         time += intervalMs) {
        // Each its own: the plug-in may still hold the one before.
        auto frame = std::make_shared<Frame>(blank);
        frame->timeMs = time;
        ++warmUpFrames;
        Send(frame);
        if (watch.Ready() || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kWarmUpPoll); // the build runs on the plug-in's own thread
    }
    warmingUp = false;
    if (!watch.Ready() && !stopRequested.load())
        std::fprintf(stderr,
                     "ovn-host: channel %d: the plug-in's engine was not ready after %ld empty frames; going on\n",
                     settings.index, warmUpFrames);
}

void Channel::RunOutTracks(const Frame& last, uint64_t intervalMs)
{
    // A plug-in reports a plate once it has gone; empty frames after the input let the
    // tracks still open at its end finish, as a camera that went on filming would.
    if (receiver == nullptr)
        return;
    const Frame blank = BlankLike(last);
    inputEnded = true;
    for (int i = 1; i <= kTailFrames; ++i) {
        // Each its own: the plug-in may still hold the one before.
        auto frame = std::make_shared<Frame>(blank);
        frame->timeMs = last.timeMs + intervalMs * static_cast<uint64_t>(i);
        Send(frame);
    }
}

void Channel::OnEvent(EventRecord&& record)
{
    // The empty frames around the input show nothing; only the plates they finish count.
    if (record.targetsEvent && (inputEnded || warmingUp))
        return;
    const bool plate = record.name == "plateRecognized" || record.name == "plateUnrecognized";
    Json::Value line = EventJson(settings.index, record, settings.targets);
    PlateEvent event;
    if (plate) {
        event.channel = settings.index;
        event.name = record.name;
        event.time = record.time;
        event.document = line.get("json", Json::Value());
        if (record.name == "plateRecognized")
            ++plates;
        if (!settings.snapshotsDir.empty()) {
            Snapshot(event);
            if (!event.plateCrop.empty())
                line["plateCrop"] = event.plateCrop;
            if (!event.frameCrop.empty())
                line["frameCrop"] = event.frameCrop;
        }
        if (settings.crops == EventCrops::Base64) {
            const auto frame = FrameAt(event.time);
            const auto box = PlateBox(event.document);
            if (frame && box) {
                const auto jpeg = PlateJpeg(*frame, *box);
                if (!jpeg.empty())
                    line["plateCropJpeg"] = Base64(jpeg);
            }
        }
    }
    {
        std::lock_guard lock(mutex);
        ++eventCounts[record.name];
        if (plate)
            plateEvents.push_back(event);
    }
    const bool shown = !record.targetsEvent || settings.targets;
    const bool print = settings.printEvents && shown, deliver = sinks != nullptr && shown;
    if (!print && !deliver)
        return;
    // The sinks get the very text of the line.
    const std::string text = CompactJson(line);
    if (print)
        writer.WriteText(text);
    if (deliver)
        sinks->Deliver(settings.index, record.name, text);
}

FramePtr Channel::FrameAt(uint64_t timeMs) const
{
    std::lock_guard lock(mutex);
    // The event carries the time of the plate's best frame.
    for (auto it = recentFrames.rbegin(); it != recentFrames.rend(); ++it)
        if ((*it)->timeMs <= timeMs)
            return *it;
    return recentFrames.empty() ? nullptr : recentFrames.front();
}

void Channel::Snapshot(PlateEvent& plate)
{
    const FramePtr frame = FrameAt(plate.time);
    if (!frame)
        return;
    const auto box = PlateBox(plate.document);
    if (!box)
        return;
    const std::string stem =
        "ch" + std::to_string(settings.index) + "_" + std::to_string(plate.time) + "_" + std::to_string(plates.load());
    WriteCrops(*frame, *box, settings.snapshotsDir, stem, plate.plateCrop, plate.frameCrop);
}

std::vector<PlateEvent> Channel::PlateEvents() const
{
    std::lock_guard lock(mutex);
    return plateEvents;
}

std::map<std::string, long> Channel::EventCounts() const
{
    std::lock_guard lock(mutex);
    return eventCounts;
}

} // namespace OvnHost
