// A channel of a file or a folder holds its first frame back until the plug-in's engine is
// ready; a live channel does not. The detector here is scripted: it skips its first calls
// and then says it is ready through the host's logger, as the plug-in does once its engine
// is built (a line of level "info", written only when the logger asks for such lines).
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "Channel.h"
#include "HostLogger.h"
#include "OVN8/Buffers.h"
#include "OVN8/ContractName.h"
#include "OVN8/Detector.h"

namespace {

using OvnHost::Channel;
using OvnHost::ChannelSettings;
using OvnHost::Frame;

// Milliseconds, like the frame times.
constexpr uint64_t kHour = 3'600'000;

// Records the time of each buffer and whether the detector would have read it. The test owns it on
// the stack, which is why Destroy does nothing.
class ScriptedDetector final : public OVN8::Analytics::IDetector, public OVN8::Analytics::IMediaReceiver {
public:
    ScriptedDetector(int unreadCalls, OVN8::ILogger& logger) : unreadCalls(unreadCalls), logger(logger) {}
    using OVN8::Analytics::IDetector::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::Analytics::IDetector, OVN8::Analytics::IMediaReceiver>(this, typeName);
    }
    void Destroy() override {}
    int32_t Receive(OVN8::MFF::IMultimediaBuffer* buffer) override
    {
        // The time is read first because the buffer is released further down.
        Call call{buffer->GetTimeStamp(), false};
        const int index = static_cast<int>(calls.size());
        // With unreadCalls at 5, calls 0 to 4 are skipped, and call 5 both writes the ready line
        // and counts as read. The level check matters: at level 2 the line is never written, so
        // the channel must have lowered the level for this call.
        if (index == unreadCalls && logger.GetLogLevel() <= 1)
            logger.Log(1, "Engines/EngineComponents", 190, "Init", "Finished initializing lpr detector.");
        call.read = index >= unreadCalls;
        calls.push_back(call);
        buffer->Release();
        return 0;
    }

    struct Call {
        uint64_t time;
        bool read;
    };
    std::vector<Call> calls;

private:
    int unreadCalls;
    OVN8::ILogger& logger;
};

// Gives three frames 500 ms apart, at start, start + 500 and start + 1000, which agrees with its
// rate of 2 frames a second.
class Pictures final : public OvnHost::FrameSource {
public:
    explicit Pictures(uint64_t start) : start(start) {}
    bool Next(Frame& frame) override
    {
        if (index == 3)
            return false;
        frame.Allocate(64, 32);
        frame.timeMs = start + 500 * static_cast<uint64_t>(index++);
        return true;
    }
    long ExpectedFrames() const override { return 3; }
    double FrameRate() const override { return 2; }

private:
    uint64_t start;
    int index = 0;
};

struct Case {
    const char* name;
    bool warmUp;
    uint64_t start;
    int unreadCalls;
    long expectedWarmUps;
};

class ChannelWarmUp : public testing::TestWithParam<Case> {};

TEST_P(ChannelWarmUp, TheFirstFrameGoesToADetectorThatReadsIt)
{
    const Case& c = GetParam();
    FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    OvnHost::LineWriter writer(sink);
    ChannelSettings settings;
    settings.printEvents = false;
    settings.warmUp = c.warmUp;
    Channel channel(settings, std::make_unique<Pictures>(c.start), writer);
    // Level 2 leaves out the info line unless something lowers the level while the detector is
    // called.
    OvnHost::HostLogger logger(2);
    ScriptedDetector detector(c.unreadCalls, logger);
    channel.Attach(&detector);
    channel.Run();
    std::fclose(sink);

    EXPECT_EQ(channel.WarmUpFrames(), c.expectedWarmUps);
    // Warm-up frames are counted apart, so the input's own count stays at 3.
    EXPECT_EQ(channel.Frames(), 3);
    const auto& calls = detector.calls;
    // Guards the indexing below, which needs one call after the warm-up ones.
    ASSERT_GT(calls.size(), static_cast<size_t>(c.expectedWarmUps));
    for (long i = 0; i < c.expectedWarmUps; ++i) {
        // The times are unsigned, so the minute is added on the left; subtracting it from a small
        // start could wrap around.
        EXPECT_LE(calls[i].time + 60'000, c.start) << "warm-up frame " << i << " too close to the input";
        if (i > 0) {
            EXPECT_GT(calls[i].time, calls[i - 1].time);
        }
    }
    const auto& first = calls[static_cast<size_t>(c.expectedWarmUps)];
    EXPECT_EQ(first.time, c.start);
    // After a warm-up the detector is ready by the first input frame. Without one, that frame is
    // read only if the detector skips no calls.
    const bool firstRead = c.expectedWarmUps > 0 || c.unreadCalls == 0;
    EXPECT_EQ(first.read, firstRead);
}

// Even a detector ready at once needs one call to say so, hence 0 skipped calls give 1 warm-up
// frame and 5 give 6. The last input starts at 1,800,000 ms, half an hour from zero, and gets
// none.
INSTANTIATE_TEST_SUITE_P(Inputs, ChannelWarmUp,
                         testing::Values(Case{"EngineReadyAtOnce", true, 1'700'000'000'000ULL, 0, 1},
                                         Case{"EngineReadyAfterFiveFrames", true, 1'700'000'000'000ULL, 5, 6},
                                         Case{"LiveChannelDoesNotWait", false, 1'700'000'000'000ULL, 5, 0},
                                         Case{"NoRoomBeforeAnInputStartingNearZero", true, kHour / 2, 5, 0}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(EngineReadyWatch, AsksForStartUpLinesOnlyOnItsOwnThreadAndOnlyWhileItLives)
{
    OvnHost::HostLogger logger(3);
    EXPECT_EQ(logger.GetLogLevel(), 3);
    {
        const OvnHost::EngineReadyWatch watch;
        EXPECT_EQ(logger.GetLogLevel(), 1);
        // Starts at a value no level here has, and is read only after the join, so the thread's
        // answer can't be missed or raced.
        int32_t otherThreadLevel = -1;
        std::thread([&] { otherThreadLevel = logger.GetLogLevel(); }).join();
        EXPECT_EQ(otherThreadLevel, 3);
        // Same level, source and function as the line that counts; only the message differs, and
        // it must not signal readiness.
        logger.Log(1, "Engines/EngineComponents", 180, "Init", "Finished initializing vehicle detector.");
        EXPECT_FALSE(watch.Ready());
        logger.Log(1, "Engines/EngineComponents", 190, "Init", "Finished initializing lpr detector.");
        EXPECT_TRUE(watch.Ready());
    }
    EXPECT_EQ(logger.GetLogLevel(), 3);
}

} // namespace
