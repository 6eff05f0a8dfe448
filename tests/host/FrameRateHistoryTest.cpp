/*
 * Feeds a frame rate history with made-up frames, each a time stamp in milliseconds and the
 * processing seconds spent up to then, and checks the samples it returns. Nothing is measured, so
 * the expected rates follow from the numbers alone. The tests cover a change of speed, a long run
 * squeezed into few samples, and time stamps that go back.
 */
#include <gtest/gtest.h>

#include "FrameRateHistory.h"

namespace {

constexpr uint64_t kStart = 1'700'000'000'000ULL;

TEST(FrameRateHistory, SamplesTheRateOfEachStretchOfInput)
{
    // 25 frames a second of input; the first 5 s processed at 50 fps, the next 5 s at 10.
    OvnHost::FrameRateHistory history(1.0);
    double processing = 0;
    for (int frame = 0; frame < 250; ++frame) {
        // A running total, not the time of one frame: steps of 0.02 s mean 50 frames a second,
        // steps of 0.1 s mean 10.
        processing += frame < 125 ? 0.02 : 0.1;
        history.Add(kStart + static_cast<uint64_t>(frame) * 40, processing);
    }
    const auto samples = history.Samples();
    ASSERT_GE(samples.size(), 9u);
    ASSERT_LE(samples.size(), 11u);
    for (size_t i = 1; i < samples.size(); ++i)
        EXPECT_GT(samples[i].inputSeconds, samples[i - 1].inputSeconds);
    EXPECT_NEAR(samples.front().framesPerSecond, 50, 1);
    EXPECT_NEAR(samples.back().framesPerSecond, 10, 0.5);
    // The last frame is number 249, at 249 * 40 ms.
    EXPECT_NEAR(samples.back().inputSeconds, 9.96, 0.01);
}

TEST(FrameRateHistory, ALongRunKeepsItsWholeSpanInBoundedSamples)
{
    // An hour at 25 fps into at most 16 samples: the first half fast, the second slow.
    OvnHost::FrameRateHistory history(1.0, 16);
    double processing = 0;
    const int frames = 3600 * 25;
    for (int frame = 0; frame < frames; ++frame) {
        processing += frame < frames / 2 ? 0.02 : 0.04;
        history.Add(kStart + static_cast<uint64_t>(frame) * 40, processing);
    }
    const auto samples = history.Samples();
    ASSERT_LE(samples.size(), 17u);
    ASSERT_GE(samples.size(), 8u);
    EXPECT_NEAR(samples.back().inputSeconds, 3600, 1);
    EXPECT_NEAR(samples.front().framesPerSecond, 50, 1);
    EXPECT_NEAR(samples.back().framesPerSecond, 25, 1);
}

TEST(FrameRateHistory, TimeStampsGoingBackAddNoInputTime)
{
    OvnHost::FrameRateHistory history(1.0);
    history.Add(kStart + 5000, 0.1);
    history.Add(kStart, 0.2);
    history.Add(kStart + 6000, 0.3);
    const auto samples = history.Samples();
    ASSERT_FALSE(samples.empty());
    for (const auto& sample : samples) {
        EXPECT_GE(sample.inputSeconds, 0);
        // Only the second from 5000 to 6000 is new input.
        EXPECT_LE(sample.inputSeconds, 1.0 + 1e-9);
        EXPECT_GT(sample.framesPerSecond, 0);
    }
}

} // namespace
