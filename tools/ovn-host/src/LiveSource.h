#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "FrameQueue.h"
#include "FrameSource.h"
#include "LiveInput.h"

namespace OvnHost {

// Where a live source's link stands; each change is one line on standard error.
enum class LinkState { Starting, Connected, Lost, Reconnecting };

// A camera or stream read as it comes: a reader thread decodes into a small queue (the
// oldest frame is dropped when processing falls behind) and reconnects with a growing
// wait when the source drops. Frames carry the wall-clock time they were decoded at.
class LiveSource final : public FrameSource {
public:
    LiveSource(std::string url, InputKind kind, LiveOptions options, int channel);
    ~LiveSource() override;
    LiveSource(const LiveSource&) = delete;
    LiveSource& operator=(const LiveSource&) = delete;

    bool Next(Frame& frame) override;
    long ExpectedFrames() const override { return 0; }
    double FrameRate() const override { return rate.load(); }
    long CorruptFrames() const override { return corrupt.load(); }
    long DroppedFrames() const override { return queue.Dropped(); }
    long Reconnects() const override { return reconnects.load(); }
    void Stop() override;

private:
    void ReadLoop();
    void Say(const std::string& text) const;
    void WaitBeforeRetry(std::chrono::milliseconds wait);
    uint64_t WallClockStamp();

    const std::string url;
    const std::string shownUrl; // without credentials
    const InputKind kind;
    const LiveOptions options;
    const int channel;

    FrameQueue queue;
    std::atomic<bool> stopping{false};
    std::atomic<double> rate{0};
    std::atomic<long> corrupt{0};
    std::atomic<long> reconnects{0};
    uint64_t lastStampMs = 0; // reader thread only

    std::mutex waitMutex; // for the wait between attempts
    std::condition_variable woken;
    std::thread reader; // last: starts once everything above is ready
};

} // namespace OvnHost
