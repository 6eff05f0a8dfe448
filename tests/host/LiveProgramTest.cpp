// Runs the ovn-host program on live streams that ffmpeg processes started here serve on
// 127.0.0.1: the stream drops and comes back, the host says so once per change and reads
// on; --duration and signals end a live run with its summary.
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include <json/reader.h>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "HostRun.h"
#include "LocalBroker.h" // FreeLoopbackPort

namespace {

using namespace std::chrono_literals;
constexpr auto kPatience = 20s; // bounds every wait; a healthy run needs a fraction of it
constexpr int kClipFrames = 50;

long Count(const std::vector<std::string>& lines, const std::string& containing)
{
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(containing) != std::string::npos; });
}

// The number in "(after N frames)" of a "lost" line.
long FramesBeforeLoss(const std::string& line)
{
    std::smatch match;
    static const std::regex after(R"(\(after (\d+) frames\))");
    return std::regex_search(line, match, after) ? std::stol(match[1]) : -1;
}

Json::Value LastLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line, last;
    while (std::getline(file, line))
        if (!line.empty())
            last = line;
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream text(last);
    Json::parseFromStream(builder, text, &value, &errors);
    return value;
}

class LiveProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<TemporaryFolder>();
        // Two seconds of a test pattern, one key frame a second, as an encoder would send.
        ChildProcess encoder({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                              "testsrc=size=320x240:rate=25", "-frames:v", std::to_string(kClipFrames), "-c:v", "mpeg4",
                              "-g", "25", *folder / "clip.mkv"});
        made = encoder.Started() && encoder.Wait(60s) == 0;
    }
    static void TearDownTestSuite() { folder.reset(); }

    void SetUp() override { ASSERT_TRUE(made) << "ffmpeg is needed (scripts/install-deps.sh installs it)"; }

    // ffmpeg pushing the clip to an RTSP address (ANNOUNCE and RECORD over TCP), at its
    // real pace; looped: until killed.
    static std::unique_ptr<ChildProcess> Push(const std::string& url, bool looped)
    {
        std::vector<std::string> arguments = {
            "ffmpeg", "-nostdin", "-loglevel", "error", looped ? "-stats" : "-nostats", "-re"};
        if (looped)
            arguments.insert(arguments.end(), {"-stream_loop", "-1"});
        arguments.insert(arguments.end(),
                         {"-i", *folder / "clip.mkv", "-c", "copy", "-f", "rtsp", "-rtsp_transport", "tcp", url});
        return std::make_unique<ChildProcess>(arguments);
    }

    static std::unique_ptr<TemporaryFolder> folder;
    static bool made;
};

std::unique_ptr<TemporaryFolder> LiveProgram::folder;
bool LiveProgram::made = false;

TEST_F(LiveProgram, RtspStreamThatDropsIsReconnectedAndReadAgainThenSigintEndsTheRun)
{
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
    // The host waits on the address; the encoder pushes to it.
    ChildProcess host({OVN_HOST_BINARY, url, "--rtsp-listen", "--no-plugin", "--quiet", "--reconnect-max", "0.5"},
                      *folder / "rtsp.out");
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(WaitForListeningPort(port, kPatience)) << host.Text();

    auto first = Push(url, true);
    ASSERT_FALSE(host.WaitForLine("connected to " + url, kPatience).empty()) << host.Text();
    // The encoder has sent a dozen frames before it dies (its progress lines say how many).
    for (long sent = 0; sent < 12;) {
        const std::string progress = first->WaitForLine("frame=", kPatience);
        ASSERT_FALSE(progress.empty());
        sent = std::stol(progress.substr(progress.find('=') + 1));
    }
    first->Signal(SIGKILL);
    first->Wait(kPatience);

    const std::string lost = host.WaitForLine("lost " + url, kPatience);
    ASSERT_FALSE(lost.empty()) << host.Text();
    const long firstFrames = FramesBeforeLoss(lost);
    EXPECT_GE(firstFrames, 12) << lost;
    ASSERT_FALSE(host.WaitForLine("reconnecting to " + url, kPatience).empty()) << host.Text();

    // A new encoder on the same address: the whole clip once, then it ends.
    ASSERT_TRUE(WaitForListeningPort(port, kPatience)) << host.Text();
    auto second = Push(url, false);
    ASSERT_FALSE(host.WaitForLine("connected again to " + url, kPatience).empty()) << host.Text();
    const std::string lostAgain = host.WaitForLine("lost " + url, kPatience);
    EXPECT_EQ(FramesBeforeLoss(lostAgain), kClipFrames) << host.Text();
    EXPECT_EQ(second->Wait(kPatience), 0);

    host.Signal(SIGINT);
    ASSERT_EQ(host.Wait(kPatience), 0) << host.Text();
    const auto lines = host.Lines();
    // One line per change of state, however the attempts went.
    EXPECT_EQ(Count(lines, "connected to "), 1) << host.Text();
    EXPECT_EQ(Count(lines, "lost "), 2) << host.Text();
    EXPECT_EQ(Count(lines, "reconnecting to "), 2) << host.Text();
    EXPECT_EQ(Count(lines, "connected again to "), 1) << host.Text();
    EXPECT_EQ(Count(lines, "interrupted (SIGINT)"), 1) << host.Text();

    const Json::Value summary = LastLine(*folder / "rtsp.out")["summary"];
    ASSERT_TRUE(summary.isObject()) << host.Text();
    const Json::Value& channel = summary["channels"][0];
    // Every decoded frame reached the detector or was dropped for being late.
    EXPECT_EQ(channel["frames"].asInt64() + channel["droppedFrames"].asInt64(), firstFrames + kClipFrames);
    EXPECT_EQ(channel["reconnects"].asInt64(), 1);
    EXPECT_EQ(channel["corruptFrames"].asInt64(), 0);
}

TEST_F(LiveProgram, HttpStreamNotUpYetIsWaitedForWithOneLineForAllTheFailedAttempts)
{
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/live.ts";
    ChildProcess host({OVN_HOST_BINARY, url, "--no-plugin", "--quiet", "--reconnect-max", "0.05"},
                      *folder / "http.out");
    ASSERT_TRUE(host.Started());
    ASSERT_FALSE(host.WaitForLine("cannot connect to " + url, kPatience).empty()) << host.Text();
    ASSERT_FALSE(host.WaitForLine("reconnecting to " + url, kPatience).empty()) << host.Text();

    // ffmpeg serving the clip once as MPEG-TS over HTTP to the first client.
    ChildProcess server({"ffmpeg", "-nostdin", "-loglevel", "error", "-nostats", "-re", "-i", *folder / "clip.mkv",
                         "-c", "copy", "-bsf:v", "dump_extra", "-f", "mpegts", "-listen", "1", url});
    const std::string connected = host.WaitForLine("connected to " + url, kPatience);
    ASSERT_FALSE(connected.empty()) << host.Text();
    EXPECT_NE(connected.find("attempt(s)"), std::string::npos) << connected;
    EXPECT_EQ(FramesBeforeLoss(host.WaitForLine("lost " + url, kPatience)), kClipFrames) << host.Text();

    host.Signal(SIGTERM);
    ASSERT_EQ(host.Wait(kPatience), 0) << host.Text();
    const auto lines = host.Lines();
    EXPECT_EQ(Count(lines, "cannot connect to "), 1) << host.Text();
    EXPECT_EQ(Count(lines, "reconnecting to "), 2) << host.Text(); // before the first connection, after the loss
    EXPECT_EQ(Count(lines, "connected again"), 0) << host.Text();
    EXPECT_EQ(Count(lines, "terminated (SIGTERM)"), 1) << host.Text();
    const Json::Value channel = LastLine(*folder / "http.out")["summary"]["channels"][0];
    EXPECT_EQ(channel["frames"].asInt64() + channel["droppedFrames"].asInt64(), kClipFrames);
    EXPECT_EQ(channel["reconnects"].asInt64(), 0);
}

TEST_F(LiveProgram, DurationEndsALiveRunThroughThePlugInWithItsSummary)
{
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
    ChildProcess host({OVN_HOST_BINARY, url, "--rtsp-listen", "--quiet", "--duration", "2"}, *folder / "duration.out");
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(WaitForListeningPort(port, kPatience)) << host.Text();
    auto encoder = Push(url, true);
    ASSERT_FALSE(host.WaitForLine("connected to " + url, kPatience).empty()) << host.Text();
    ASSERT_FALSE(host.WaitForLine("the duration is up", kPatience).empty()) << host.Text();
    ASSERT_EQ(host.Wait(kPatience), 0) << host.Text();

    const Json::Value channel = LastLine(*folder / "duration.out")["summary"]["channels"][0];
    ASSERT_TRUE(channel.isObject()) << host.Text();
    EXPECT_GT(channel["frames"].asInt64(), 0);
    EXPECT_TRUE(channel["droppedFrames"].isIntegral());
    EXPECT_EQ(channel["receiveErrors"].asInt64(), 0);
    // The run lasted about its duration (not until the endless stream ended).
    EXPECT_LT(channel["seconds"].asDouble(), 15.0);
}

TEST(LiveDevice, MissingCaptureDeviceIsRetriedUntilTheDurationEndsTheRun)
{
    TemporaryFolder scratch;
    ChildProcess host({OVN_HOST_BINARY, "/dev/video63", "--no-plugin", "--quiet", "--duration", "1"},
                      scratch / "device.out");
    ASSERT_TRUE(host.Started());
    // Read through libavdevice's V4L2 input: the device itself is what is missing.
    const std::string failed = host.WaitForLine("cannot connect to /dev/video63", kPatience);
    EXPECT_NE(failed.find("No such file or directory"), std::string::npos) << host.Text();
    ASSERT_EQ(host.Wait(kPatience), 0) << host.Text();
    EXPECT_EQ(Count(host.Lines(), "reconnecting to /dev/video63"), 1) << host.Text();
    EXPECT_EQ(Count(host.Lines(), "the duration is up"), 1) << host.Text();
    const Json::Value channel = LastLine(scratch / "device.out")["summary"]["channels"][0];
    EXPECT_EQ(channel["frames"].asInt64(), 0) << host.Text();
}

} // namespace
