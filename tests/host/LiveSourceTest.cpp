// The parts of live reading that need no server: the drop-oldest queue between the reader
// and the detector, the waits between reconnection attempts, and which inputs are live.
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "FrameQueue.h"
#include "HostRun.h"
#include "LiveInput.h"
#include "Options.h"
#include "ReconnectBackoff.h"

namespace {

OvnHost::Frame Stamped(uint64_t timeMs)
{
    OvnHost::Frame frame;
    frame.Allocate(4, 4);
    frame.timeMs = timeMs;
    return frame;
}

struct QueueCase {
    const char* name;
    size_t capacity;
    // p: the reader pushes the next frame (stamped 1, 2, ...); c: the detector takes one.
    const char* steps;
    long dropped;
    std::vector<uint64_t> taken;     // the stamps the detector got, in order
    std::vector<uint64_t> remaining; // what is left after the steps, oldest first
};

class FrameQueueCases : public ::testing::TestWithParam<QueueCase> {};

TEST_P(FrameQueueCases, DropsTheOldestFramesWhenTheDetectorFallsBehind)
{
    const QueueCase& test = GetParam();
    OvnHost::FrameQueue queue(test.capacity);
    uint64_t stamp = 0;
    long refused = 0;
    std::vector<uint64_t> taken;
    for (const char* step = test.steps; *step != '\0'; ++step) {
        if (*step == 'p') {
            ++stamp;
            if (!queue.Push(Stamped(stamp)))
                ++refused;
        } else {
            OvnHost::Frame frame;
            ASSERT_TRUE(queue.Pop(frame));
            taken.push_back(frame.timeMs);
        }
    }
    EXPECT_EQ(queue.Dropped(), test.dropped);
    EXPECT_EQ(refused, test.dropped); // Push tells the reader each time it dropped one
    EXPECT_EQ(taken, test.taken);
    queue.Close();
    std::vector<uint64_t> remaining;
    for (OvnHost::Frame frame; queue.Pop(frame);)
        remaining.push_back(frame.timeMs);
    EXPECT_EQ(remaining, test.remaining);
}

INSTANTIATE_TEST_SUITE_P(LiveReading, FrameQueueCases,
                         ::testing::Values(QueueCase{"KeepsPaceNothingDropped", 3, "pcpcpc", 0, {1, 2, 3}, {}},
                                           QueueCase{"FillsUpToItsCapacity", 3, "ppp", 0, {}, {1, 2, 3}},
                                           QueueCase{"OneTooManyDropsTheOldest", 3, "pppp", 1, {}, {2, 3, 4}},
                                           QueueCase{"SlowDetectorSeesOnlyTheNewest", 2, "ppppppc", 4, {5}, {6}},
                                           QueueCase{
                                               "DetectorCatchingUpBetweenBursts", 2, "pppcppppcc", 4, {2, 6, 7}, {}},
                                           QueueCase{"CapacityOneAlwaysHoldsTheLatest", 1, "pppcppc", 3, {3, 5}, {}},
                                           QueueCase{"CapacityZeroIsTakenAsOne", 0, "ppc", 1, {2}, {}}),
                         [](const ::testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

TEST(LiveReading, ClosingWakesAWaitingDetectorAndRefusesLaterFrames)
{
    OvnHost::FrameQueue queue(3);
    bool got = true;
    std::thread detector([&] {
        OvnHost::Frame frame;
        got = queue.Pop(frame); // waits: nothing was pushed
    });
    queue.Close();
    detector.join();
    EXPECT_FALSE(got);
    EXPECT_FALSE(queue.Push(Stamped(1)));
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_EQ(queue.Dropped(), 0);
}

TEST(LiveReading, AFastReaderAndASlowDetectorAccountForEveryFrame)
{
    // Whatever the interleaving, each frame is either taken, dropped or still queued, and
    // the detector sees the frames in order.
    constexpr uint64_t kFrames = 5000;
    OvnHost::FrameQueue queue(2);
    std::vector<uint64_t> taken;
    std::thread detector([&] {
        for (OvnHost::Frame frame; queue.Pop(frame);)
            taken.push_back(frame.timeMs);
    });
    for (uint64_t stamp = 1; stamp <= kFrames; ++stamp)
        queue.Push(Stamped(stamp));
    queue.Close();
    detector.join();
    EXPECT_EQ(static_cast<long>(taken.size()) + queue.Dropped(), static_cast<long>(kFrames));
    EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end()));
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back(), kFrames); // the newest frame is never the one dropped
}

struct BackoffCase {
    int firstMs, longestMs;
    std::vector<int> waitsMs;
};

TEST(LiveReading, ReconnectionWaitsDoubleUpToTheLongestAndStartOverAfterASuccess)
{
    const std::vector<BackoffCase> cases = {
        {500, 10000, {500, 1000, 2000, 4000, 8000, 10000, 10000}},
        {500, 500, {500, 500, 500}},
        {300, 1000, {300, 600, 1000, 1000}},
        {2000, 1000, {2000, 2000}}, // a longest below the first is the first
        {0, 4, {1, 2, 4, 4}},       // never a wait of nothing: that would spin
    };
    for (const auto& test : cases) {
        OvnHost::ReconnectBackoff backoff{std::chrono::milliseconds(test.firstMs),
                                          std::chrono::milliseconds(test.longestMs)};
        for (int round = 0; round < 2; ++round) {
            std::vector<int> waits;
            for (size_t i = 0; i < test.waitsMs.size(); ++i)
                waits.push_back(static_cast<int>(backoff.Next().count()));
            EXPECT_EQ(waits, test.waitsMs) << test.firstMs << ".." << test.longestMs << " round " << round;
            EXPECT_EQ(backoff.Attempts(), static_cast<int>(test.waitsMs.size()));
            backoff.Reset();
        }
    }
}

TEST(LiveReading, InputsAreLiveByTheirSchemeOrDeviceAndMalformedOnesAreNamed)
{
    using OvnHost::InputKind;
    struct Case {
        std::string input;
        InputKind kind;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"clip.mp4", InputKind::File, true},
        {"/data/rtsp://not-a-url", InputKind::File, true},
        {"rtsp://10.0.0.5:554/stream1", InputKind::Rtsp, true},
        {"RTSP://user:secret@cam.local/h264", InputKind::Rtsp, true},
        {"rtsps://cam.local/x", InputKind::Rtsp, true},
        {"http://127.0.0.1:8080/video.mjpg", InputKind::Http, true},
        {"https://example.org/live/index.m3u8", InputKind::Http, true},
        {"/dev/video0", InputKind::Device, true},
        {"/dev/video12", InputKind::Device, true},
        {"/dev/video0/../sda", InputKind::Device, false},
        {"/dev/videoX", InputKind::Device, false},
        {"rtsp://", InputKind::Rtsp, false},
        {"rtsp:///path", InputKind::Rtsp, false},
        {"rtsp://user@:554/x", InputKind::Rtsp, false},
        {"http://host/a b", InputKind::Http, false},
        {"http://host/\x01", InputKind::Http, false},
        {"http://host/" + std::string(2100, 'a'), InputKind::Http, false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(OvnHost::KindOfInput(test.input), test.kind) << test.input;
        EXPECT_EQ(OvnHost::LiveInputProblem(test.input).empty(), test.accepted) << test.input;
    }
}

TEST(LiveReading, LogLinesShowUrlsWithoutTheirCredentials)
{
    EXPECT_EQ(OvnHost::RedactedUrl("rtsp://admin:secret@10.0.0.5:554/s1"), "rtsp://10.0.0.5:554/s1");
    EXPECT_EQ(OvnHost::RedactedUrl("rtsp://a:b@c@cam/x?user=me@home"), "rtsp://cam/x?user=me@home");
    EXPECT_EQ(OvnHost::RedactedUrl("http://cam/x?user=me@home"), "http://cam/x?user=me@home");
    EXPECT_EQ(OvnHost::RedactedUrl("/dev/video0"), "/dev/video0");
}

TEST(LiveReading, LiveOptionsAreReadAndBadValuesNamed)
{
    const auto defaults = ParseArguments({"rtsp://cam/x"});
    EXPECT_FALSE(defaults.source.live.rtspUdp); // TCP unless asked
    EXPECT_EQ(defaults.durationSeconds, 0);
    EXPECT_EQ(defaults.source.live.queueFrames, 3);

    const auto set = ParseArguments({"rtsp://cam/x", "--rtsp-udp", "--rtsp-listen", "--duration", "2.5",
                                     "--live-timeout", "3", "--reconnect-max", "0.2", "--live-queue", "5"});
    EXPECT_TRUE(set.source.live.rtspUdp);
    EXPECT_TRUE(set.source.live.rtspListen);
    EXPECT_DOUBLE_EQ(set.durationSeconds, 2.5);
    EXPECT_EQ(set.source.live.timeoutMs, 3000);
    EXPECT_EQ(set.source.live.longestRetryMs, 200);
    EXPECT_EQ(set.source.live.firstRetryMs, 200); // never longer than the longest
    EXPECT_EQ(set.source.live.queueFrames, 5);
    EXPECT_FALSE(ParseArguments({"--rtsp-udp", "--rtsp-tcp"}).source.live.rtspUdp);

    const std::vector<std::vector<std::string>> rejected = {
        {"--duration", "0"},
        {"--duration", "-1"},
        {"--duration", "soon"},
        {"--live-timeout", "0"},
        {"--live-timeout", "301"},
        {"--reconnect-max", "x"},
        {"--live-queue", "0"},
        {"--live-queue", "101"},
        {"--duration"},
        {"rtsp://"},
        {"/dev/videoX"},
        {"http://h/a b"},
    };
    for (const auto& arguments : rejected)
        EXPECT_THROW(ParseArguments(arguments), OvnHost::UsageError) << arguments.front();
}

} // namespace
