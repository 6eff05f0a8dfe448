#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OvnHost {

// The processing rate over one stretch of the input.
struct RateSample {
    double inputSeconds = 0;    // where the stretch ends, counted from the first frame
    double framesPerSecond = 0; // frames done per second of processing time
};

// A channel's frames per second over its run, one sample per stretch of input time.
// Memory is bounded: when the samples reach their limit, neighbours are merged in pairs
// and later stretches are twice as long, so a long run keeps its whole span, more coarsely.
class FrameRateHistory {
public:
    explicit FrameRateHistory(double stretchSeconds = 1.0, size_t maxSamples = 2000);

    // One frame done: its time stamp, and the processing time since the run began.
    void Add(uint64_t frameTimeMs, double processingSeconds);
    // The closed stretches and the one still open, in input order.
    std::vector<RateSample> Samples() const;

private:
    struct Stretch {
        double inputEnd = 0; // seconds from the first frame
        double processingStart = 0, processingEnd = 0;
        long frames = 0;
    };
    static RateSample SampleOf(const Stretch& stretch);
    void Close();

    double stretchSeconds;
    size_t maxSamples;
    bool started = false;
    uint64_t firstTimeMs = 0;
    double stretchStart = 0; // input seconds where the open stretch began
    Stretch open;
    std::vector<Stretch> closed;
};

} // namespace OvnHost
