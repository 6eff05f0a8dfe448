#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EventSinks.h"
#include "EventText.h"
#include "Frame.h"
#include "FrameRateHistory.h"
#include "FrameSource.h"
#include "HostEvents.h"
#include "HostStatistics.h"
#include "OVN8/Contracts.h"
#include "Snapshots.h"

namespace OvnHost {

// A recognised or unrecognised plate as the report and the scoring need it.
struct PlateEvent {
    int channel = 0;
    std::string name;
    uint64_t time = 0;
    Json::Value document;  // the parsed "Json"
    std::string plateCrop; // file names below the snapshots folder, when written
    std::string frameCrop;
    bool scored = false;   // compared with a truth
    std::string truthText; // the matched vehicle's text; empty: no vehicle in view

    bool Recognized() const { return name == "plateRecognized"; }
    // The first hypothesis of the document, or null.
    Json::Value Hypothesis() const;
    // The plate text read, or "(unreadable)".
    std::string ShownText() const;
};

struct ChannelSettings {
    int index = 0;
    bool gpuPath = false;
    bool targets = false;
    bool printEvents = true;
    long maxFrames = 0;
    std::string snapshotsDir; // crops are written here when not empty
    EventCrops crops = EventCrops::None;
    // Files and pictures wait for the plug-in's engine before their first frame; a live
    // camera waits for no one.
    bool warmUp = false;
};

// One camera: a source, a detector (or none), its event factory and statistics.
class Channel {
public:
    // Events shown as lines also go to the sinks, when there are any.
    Channel(ChannelSettings settings, std::unique_ptr<FrameSource> source, LineWriter& writer,
            EventSinks* sinks = nullptr);
    ~Channel();

    // The detector is made by the caller from this channel's factory.
    OVN8::Analytics::IDetectorEventFactory* Factory() { return factory.get(); }
    void Attach(OVN8::Analytics::IDetector* detector);
    // Runs to the end of the input (or the frame limit, or Stop).
    void Run();
    // Ends Run soon, from any thread: no more input frames, then the open tracks finish.
    void Stop();

    long Frames() const { return frames.load(); }
    long ExpectedFrames() const;
    long Plates() const { return plates.load(); }
    long ReceiveErrors() const { return receiveErrors; }
    long CorruptFrames() const { return source->CorruptFrames(); }
    long DroppedFrames() const { return source->DroppedFrames(); }
    long Reconnects() const { return source->Reconnects(); }
    double Seconds() const { return seconds; }
    // Empty frames sent before the input while the plug-in built its engine.
    long WarmUpFrames() const { return warmUpFrames; }
    double InputSeconds() const;
    // Frames per second over the input; read once Run has returned.
    std::vector<RateSample> FrameRates() const { return rates.Samples(); }
    std::vector<PlateEvent> PlateEvents() const;
    std::map<std::string, StatisticsSink::Totals> Statistics() const { return sink.Snapshot(); }
    std::map<std::string, long> EventCounts() const;
    int Index() const { return settings.index; }

private:
    void Send(const FramePtr& frame);
    // The interval between the source's frames by its rate; a short default when it has none.
    uint64_t SourceIntervalMs() const;
    void WarmUp(const Frame& first, uint64_t intervalMs);
    void RunOutTracks(const Frame& last, uint64_t intervalMs);
    void OnEvent(EventRecord&& record);
    FramePtr FrameAt(uint64_t timeMs) const; // the last kept frame at or before the time
    void Snapshot(PlateEvent& plate);

    ChannelSettings settings;
    std::unique_ptr<FrameSource> source;
    LineWriter& writer;
    EventSinks* sinks;
    StatisticsSink sink;
    std::unique_ptr<EventFactory> factory;
    OVN8::Analytics::IMediaReceiver* receiver = nullptr;

    std::atomic<long> frames{0};
    std::atomic<long> plates{0};
    std::atomic<bool> warmingUp{false};  // empty frames before the input
    std::atomic<bool> inputEnded{false}; // what follows are the empty frames after it
    std::atomic<bool> stopRequested{false};
    long receiveErrors = 0;
    long warmUpFrames = 0;
    double seconds = 0;
    uint64_t firstTime = 0, lastTime = 0;
    FrameRateHistory rates;

    mutable std::mutex mutex; // guards what the event handler writes
    std::vector<PlateEvent> plateEvents;
    std::map<std::string, long> eventCounts;
    std::deque<FramePtr> recentFrames; // for crops; only kept with snapshots or crops in events
};

} // namespace OvnHost
