/*
 * Collects frame counts and times into stretches of input time and turns them into rates on
 * request. Add fills the open stretch and calls Close when it is long enough; Close starts the
 * next one exactly where the last ended, so no processing time is lost between them.
 */
#include "FrameRateHistory.h"

#include <algorithm>

namespace OvnHost {

FrameRateHistory::FrameRateHistory(double stretch, size_t samples)
    : stretchSeconds(stretch > 0 ? stretch : 1.0), maxSamples(std::max<size_t>(samples, 2))
{
}

void FrameRateHistory::Add(uint64_t frameTimeMs, double processingSeconds)
{
    if (!started) {
        started = true;
        firstTimeMs = frameTimeMs;
    }
    // Time stamps that go back (a restarted camera) count as no time passed.
    const double input = frameTimeMs > firstTimeMs ? (frameTimeMs - firstTimeMs) / 1000.0 : 0.0;
    open.inputEnd = std::max(open.inputEnd, input);
    // Taking the larger value keeps both ends from moving back.
    open.processingEnd = std::max(open.processingEnd, processingSeconds);
    ++open.frames;
    // A stretch is closed only once it took measurable time, so every sample has a rate.
    if (open.inputEnd - stretchStart >= stretchSeconds && open.processingEnd > open.processingStart)
        Close();
}

// With a limit of 4, the fourth closed stretch of 1 s triggers a merge into two of 2 s, and later
// ones last 2 s. With an odd number the last stays unpaired.
void FrameRateHistory::Close()
{
    closed.push_back(open);
    stretchStart = open.inputEnd;
    open = Stretch{open.inputEnd, open.processingEnd, open.processingEnd, 0};
    if (closed.size() < maxSamples)
        return;
    std::vector<Stretch> merged;
    merged.reserve(maxSamples / 2 + 1);
    for (size_t i = 0; i < closed.size(); i += 2) {
        Stretch pair = closed[i];
        if (i + 1 < closed.size()) {
            pair.inputEnd = closed[i + 1].inputEnd;
            pair.processingEnd = closed[i + 1].processingEnd;
            pair.frames += closed[i + 1].frames;
        }
        merged.push_back(pair);
    }
    closed = std::move(merged);
    stretchSeconds *= 2;
}

RateSample FrameRateHistory::SampleOf(const Stretch& stretch)
{
    const double seconds = stretch.processingEnd - stretch.processingStart;
    return {stretch.inputEnd, seconds > 0 ? stretch.frames / seconds : 0.0};
}

std::vector<RateSample> FrameRateHistory::Samples() const
{
    std::vector<RateSample> samples;
    samples.reserve(closed.size() + 1);
    for (const auto& stretch : closed)
        samples.push_back(SampleOf(stretch));
    // The unfinished stretch counts only once it has a measurable duration.
    if (open.frames > 0 && open.processingEnd > open.processingStart)
        samples.push_back(SampleOf(open));
    return samples;
}

} // namespace OvnHost
