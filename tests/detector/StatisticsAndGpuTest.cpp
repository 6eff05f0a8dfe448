/*
 * Drives a detector with scripted SDK answers and checks what reaches both sides: metric pushes in
 * the host's recording sink, events in its event list, and the frames and component builds the SDK
 * receives. The statistics tests swap the detector's clock for one they move by hand, so clock
 * time and frame time can drift apart. SDK answers are scripted by frame time and have to be in
 * place before the frame with that time goes in. The GPU tests feed buffers until the first one
 * reaches the SDK, and only then check or script anything.
 */
#include <chrono>

#include "DetectorFixture.h"

namespace DetectorTests {
namespace {

using namespace std::chrono_literals;

// The clock function takes no arguments, so the time it returns lives here, shared by the tests.
// Each test that uses it assigns it before handing the clock over, so no time carries over from an
// earlier test.
std::chrono::steady_clock::time_point fakeNow{};
std::chrono::steady_clock::time_point FakeClock()
{
    return fakeNow;
}

// Keeps push order, so back() is the latest publication and the size is the number of publications
// of that metric.
std::vector<double> ValuesOf(const HostKit::RecordingSink& sink, const std::string& name)
{
    std::vector<double> values;
    for (const auto& push : sink.Pushes())
        if (push.name == name)
            values.push_back(push.value);
    return values;
}

TEST_F(DetectorTest, StatisticsNeedFifteenSecondsOfFrameTimeAndOfClock)
{
    auto& lpr = Create();
    // 100 s is more than 15 s past the clock's zero, so the clock condition already holds for the
    // first frame.
    fakeNow = std::chrono::steady_clock::time_point{} + 100s;
    lpr.SetClockForTesting(&FakeClock);
    const uint64_t t = 1'700'000'000'000;

    // The first eligible frame publishes at once: both marks start at zero.
    Frame(t);
    EXPECT_EQ(ValuesOf(host.sink, "processed_ps").size(), 1u);

    // 15 s of frame time but only 10 s of clock: nothing.
    fakeNow += 10s;
    // The clock reads 110 s against the mark at 100 s, so one condition of the two is met.
    Frame(t + 15000);
    EXPECT_EQ(ValuesOf(host.sink, "processed_ps").size(), 1u);
    // The clock catches up: published.
    fakeNow += 5s;
    // Clock 115 - 100 = 15 s and frame time 15040 ms: both hold, and both marks move to this
    // frame.
    Frame(t + 15040);
    EXPECT_EQ(ValuesOf(host.sink, "processed_ps").size(), 2u);
    // 15 s of clock but little frame time: nothing.
    fakeNow += 20s;
    // Frame time is only 16000 - 15040 = 960 ms past the new mark, which shows that the mark moved
    // with the last publication.
    Frame(t + 16000);
    EXPECT_EQ(ValuesOf(host.sink, "processed_ps").size(), 2u);

    // Holds for all metrics, not just the one counted above.
    for (const auto& push : host.sink.Pushes()) {
        ASSERT_EQ(push.labels.size(), 1u);
        EXPECT_EQ(push.labels[0], (std::pair<std::string, std::string>{"Detector", "VMLprDetector"}));
        EXPECT_EQ(push.count, 1);
    }
}

TEST_F(DetectorTest, RatesCountProcessedFramesAndTotalsKeepRunning)
{
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    fakeNow = std::chrono::steady_clock::time_point{} + 1000s;
    lpr.SetClockForTesting(&FakeClock);
    // A publication after the warm-up starts a clean period.
    const uint64_t t = WarmUp(1'700'000'000'000, 40) + 20000;
    // The clock moves 15 s and the frame time 20 s, so this frame meets both conditions and closes
    // the warm-up's period.
    fakeNow += 15s;
    Frame(t);
    // The warm-up may have published as well, so the later check is relative to this count.
    const size_t published = ValuesOf(host.sink, "processed_ps").size();

    // One track seen at t + 40 and finished at t + 120 counts as one plate; the failing frame lies
    // between the two.
    sdk.PlatesAt(t + 40).Show(PlateTrack(1, "R111RR", 0.9f, {t + 40}));
    sdk.PlatesAt(t + 80).Fail("broken frame");
    sdk.PlatesAt(t + 120).Finish(PlateTrack(1, "R111RR", 0.9f, {t + 40, t + 120}));
    // The clock stands still here, so nothing is published inside the loop. It sends 374 frames, t
    // + 40 to t + 14960, and the frame at t + 15000 is the 375th.
    for (uint64_t time = t + 40; time < t + 15000; time += 40)
        Frame(time);
    fakeNow += 15s;
    Frame(t + 15000);
    const auto rates = ValuesOf(host.sink, "processed_ps");
    ASSERT_EQ(rates.size(), published + 1);
    // 375 frames after the period began, one of them failed, over 15 s of clock.
    EXPECT_DOUBLE_EQ(rates.back(), 374 * 1000.0 / 15000.0);
    EXPECT_EQ(ValuesOf(host.sink, "recognized_lps").back(), 1.0);
    EXPECT_EQ(ValuesOf(host.sink, "errors").back(), 1.0);
}

TEST_F(DetectorTest, GpuFramesUseTheCompositeBuffer)
{
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("mode", "GPU0"), 0);
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    HostKit::CompositeBuffer warm(kWidth, kHeight, 1000);
    uint64_t time = 1000;
    // Early frames may come before the engine is ready, so frames are sent until one reaches the
    // SDK. The bound turns an engine that never gets ready into a failure instead of a hang.
    for (int attempt = 0; attempt < 1000000 && sdk.GetCounts().pushFrames == 0; ++attempt) {
        HostKit::CompositeBuffer frame(kWidth, kHeight, time);
        EXPECT_EQ(lpr.Receive(&frame), 0);
        // The buffer is a local of this loop, so the detector has to be done with it when Receive
        // returns, whether or not the frame got as far as the SDK.
        EXPECT_EQ(frame.releases.load(), 1);
        time += 200;
    }
    ASSERT_GT(sdk.GetCounts().pushFrames, 0);
    const auto seen = sdk.PlateFrames().back();
    EXPECT_EQ(seen.device, VimoraNumbers::FrameDevice::GPU);
    EXPECT_EQ(seen.color, VimoraNumbers::FrameColor::Native);
    EXPECT_EQ(seen.width, kWidth);
    // The label is in milliseconds, the timestamp in microseconds: label 1200 goes with 1200000.
    EXPECT_EQ(seen.frameLabel * 1000, seen.timestampMicrosecond);
    const auto builds = sdk.ComponentBuilds(ScriptedSdk::Builder::PlateDetector);
    ASSERT_FALSE(builds.empty());
    EXPECT_EQ(builds.back().recognizerType, VimoraNumbers::RecognizerType::GPU);
}

TEST_F(DetectorTest, TargetLifeEventsFollowTheProperty)
{
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("TargetLifeEvent", true), 0);
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    const uint64_t t = WarmUp();
    sdk.PlatesAt(t).Show(PlateTrack(2, "T222TT", 0.9f, {t}));
    // Finishing the same track id gives the second event; the shared EventUuid below is what ties
    // the end to its beginning.
    sdk.PlatesAt(t + 1000).Finish(PlateTrack(2, "T222TT", 0.9f, {t, t + 1000}));
    Frame(t);
    Frame(t + 1000);
    const auto life = host.events.Events("TargetLifeEvent");
    ASSERT_EQ(life.size(), 2u);
    EXPECT_EQ(life[0]->phase, 1);
    EXPECT_EQ(life[1]->phase, 2);
    EXPECT_EQ(life[0]->args.Get<std::string>("EventUuid"), life[1]->args.Get<std::string>("EventUuid"));
    EXPECT_TRUE(host.events.AllSettled());
}

} // namespace
} // namespace DetectorTests

namespace DetectorTests {
namespace {

// The counterpart of the composite buffer test: with vehicle recognition on, the frame stays on
// the GPU but arrives as BGR instead of Native.
TEST_F(DetectorTest, GpuFramesAreConvertedForVehicleRecognition)
{
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("mode", "GPU0"), 0);
    ASSERT_EQ(lpr.SetValue("enableVehicleRecognition", true), 0);
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    uint64_t time = 1000;
    for (int attempt = 0; attempt < 1000000 && sdk.GetCounts().pushFrames == 0; ++attempt) {
        HostKit::CompositeBuffer frame(kWidth, kHeight, time);
        EXPECT_EQ(lpr.Receive(&frame), 0);
        time += 200;
    }
    ASSERT_GT(sdk.GetCounts().pushFrames, 0);
    sdk.RecognizerDefault().brandModels = {
        VimoraNumbers::BrandModel{"Kia", "Rio", VimoraNumbers::VehicleType::Car, 0.7f}};
    // The loop left time 200 ms past the last frame it sent, so these answers belong to frames
    // that are still to come.
    sdk.PlatesAt(time).Show(PlateTrack(6, "G666GG", 0.9f, {time}));
    sdk.PlatesAt(time + 40).Finish(PlateTrack(6, "G666GG", 0.9f, {time, time + 40}));
    for (uint64_t t : {time, time + 40}) {
        HostKit::CompositeBuffer frame(kWidth, kHeight, t);
        frame.Fill(81, 90, 240); // red in BT.601
        EXPECT_EQ(lpr.Receive(&frame), 0);
        EXPECT_EQ(frame.releases.load(), 1);
    }
    const auto seen = sdk.PlateFrames().back();
    EXPECT_EQ(seen.device, VimoraNumbers::FrameDevice::GPU);
    EXPECT_EQ(seen.color, VimoraNumbers::FrameColor::BGR);
    const auto calls = sdk.RecognizerCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().frame.color, VimoraNumbers::FrameColor::BGR);
    ASSERT_EQ(Plates().size(), 1u);
    EXPECT_NE(JsonOf(Plates()[0]).find(R"("VehicleBrand":"Kia")"), std::string::npos) << JsonOf(Plates()[0]);
}

} // namespace
} // namespace DetectorTests
