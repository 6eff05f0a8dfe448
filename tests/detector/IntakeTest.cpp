/*
 * Follows a frame from Receive to the engine and checks what happens when it is thinned out,
 * refused, fails or arrives while an engine is being built. The scripted SDK answers by frame
 * time, so a test first warms the detector up and then scripts the times it will feed. Result
 * codes, log lines and SDK call counts show how far a frame got. The fixture's Frame helper also
 * checks that the buffer is released once on each of these paths.
 */
#include <chrono>
#include <future>

#include "DetectorFixture.h"

namespace DetectorTests {
namespace {

TEST_F(DetectorTest, ParkingThinsFramesByFrameTime)
{
    Create(DetectorKind::Parking);
    const uint64_t t = 1'700'000'000'000;
    // The interval runs from the last frame that passed, not from the last one received: t + 240
    // is 90 ms after t + 150 and is skipped, t + 300 is 150 ms after it and passes. A frame
    // refused for its size still starts a new interval, since t + 100 is skipped after the refused
    // frame at t.
    const struct {
        uint64_t time;
        bool passes;
    } rows[] = {{t, true}, {t + 100, false}, {t + 150, true}, {t + 240, false}, {t + 300, true}};
    // Frames of width 0: those that pass the interval check are refused by the size check.
    for (const auto& row : rows)
        EXPECT_EQ(Frame(row.time, 0, kHeight), row.passes ? 10 : 0) << row.time - t;
    EXPECT_EQ(host.logger.Count("Invalid frame. Width 0, height 480"), 3u);
}

TEST_F(DetectorTest, FirstParkingFrameBelowTheIntervalIsSkipped)
{
    Create(DetectorKind::Parking);
    // With no earlier frame the outcome is as if one had passed at time 0: 100 is too early and
    // 150 is enough. The skipped frame does not restart the interval.
    EXPECT_EQ(Frame(100, 0, 0), 0) << "skipped before the size check";
    EXPECT_EQ(Frame(150, 0, 0), 10);
}

TEST_F(DetectorTest, UnsupportedAndInvalidBuffers)
{
    auto& lpr = Create();
    EXPECT_EQ(lpr.Receive(nullptr), 10);
    HostKit::PlainBuffer plain(5000);
    EXPECT_EQ(lpr.Receive(&plain), 10);
    // A refused buffer has to be given back too, or the host would never get it returned.
    EXPECT_EQ(plain.releases.load(), 1);
    EXPECT_TRUE(host.logger.Lines().empty()) << "an unsupported kind is not logged";
    EXPECT_EQ(Frame(6000, kWidth, 0), 10);
    const auto lines = host.logger.Find("Invalid frame. Width 640, height 0");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].function, "Receive");
    EXPECT_EQ(lines[0].file, "Detectors/VimoraLpr/src/VimoraLpr");
}

TEST_F(DetectorTest, FailingEngineCallCountsAnErrorAndReleasesTheBuffer)
{
    Create();
    // Needed first, because frames that arrive before the engine is ready are skipped and would
    // never reach the scripted failure.
    const uint64_t t = WarmUp();
    sdk.PlatesAt(t).Fail("device lost");
    EXPECT_EQ(Frame(t), 4);
    const auto lines = host.logger.Find("Error during ProcessFrame: device lost");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(Frame(t + 40), 0) << "the next frame is processed normally";
}

TEST_F(DetectorTest, NoEngineWithoutFramesAndNoEventsOnDestruction)
{
    Create();
    detector.reset();
    EXPECT_TRUE(Plates().empty());
    EXPECT_TRUE(host.events.Events("plateUnrecognized").empty());
    // Setting properties does not build an engine; that waits for a frame. Destroying the detector
    // must therefore work with no engine at all.
    EXPECT_EQ(sdk.Calls(ScriptedSdk::Builder::PlateEngine), 0);
    EXPECT_TRUE(host.events.AllSettled());
    EXPECT_TRUE(host.targets.AllReleasedOnce());
}

TEST_F(DetectorTest, EngineReplacedWhileBuildingNeverHoldsUpReceive)
{
    using ScriptedSdk::Builder;
    auto& lpr = Create();
    // The closed gate holds the engine build open, so the replacement below is certain to happen
    // while the first build is still running.
    sdk.CloseGate(Builder::PlateEngine);
    EXPECT_EQ(Frame(1000), 0) << "the build starts; the frame is skipped";
    ASSERT_EQ(lpr.SetValue("mode", "GPU0"), 0); // a new engine replaces the building one
    // Run where a hang shows as a failure: the old engine must not be waited for.
    auto received = std::async(std::launch::async, [&] { return Frame(1040); });
    const bool returned = received.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Opened before the result is checked. If Receive does hang, get() below and the future's
    // destructor would otherwise wait forever and the failure would never be shown.
    sdk.OpenGate(Builder::PlateEngine);
    EXPECT_TRUE(returned) << "Receive waited for the replaced engine's build";
    EXPECT_EQ(received.get(), 0);
    // Starts later than the frames above, so time keeps moving forward, and proves that the
    // replacement engine comes into use.
    WarmUp(2000);
    EXPECT_GT(sdk.GetCounts().pushFrames, 0);
}

TEST_F(DetectorTest, SettingsChangeFlushesOpenTracksFirst)
{
    auto& lpr = Create();
    // Zero turns early reports off, so an open track can only be reported when it ends or is
    // flushed.
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    const uint64_t t = WarmUp();
    sdk.PlatesAt(t).Show(PlateTrack(4, "M444MM", 0.9f, {t}));
    // Handed out when the engine is finalized, not for a frame time: this is how the still open
    // track 4 comes back.
    sdk.PlatesOnFinalize({PlateTrack(4, "M444MM", 0.9f, {t, t + 40})});
    Frame(t);
    EXPECT_TRUE(Plates().empty());
    // Taken just before the size change, because resets may already have happened during the
    // warm-up.
    const int resetsBefore = sdk.GetCounts().resets;
    // A new frame size resets the plate detector: the open track is reported first.
    EXPECT_EQ(Frame(t + 80, kWidth * 2, kHeight * 2), 0);
    ASSERT_EQ(Plates().size(), 1u);
    EXPECT_EQ(Plates()[0]->args.Get<int32_t>("ObjectId"), 4);
    EXPECT_GT(sdk.GetCounts().resets, resetsBefore);
}

} // namespace
} // namespace DetectorTests
