// Runs the ovn-host program on short generated clips and checks its JSON lines.
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <sstream>

#include <json/reader.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ClipWriter.h"
#include "EventText.h"
#include "HostRun.h"
#include "SceneGen/SceneGenerator.h"
#include "Scoring.h"

namespace {

// Milliseconds. It falls on a whole second, so the first frame's time text has no fraction, while
// frame 1, at kStart + 40, has one.
constexpr uint64_t kStart = 1'750'000'000'000ULL;

// The demo test gives the host this size, frame count and vehicle count as options, then compares
// the run with the truth generated from this scene. A change here must be made in those arguments
// too.
SceneGen::SceneConfig SmallScene()
{
    SceneGen::SceneConfig config;
    config.width = 960;
    config.height = 540;
    config.frames = 60;
    config.vehicles = 3;
    // The demo test passes no seed option, so its comparison with demoTruth holds only while this
    // is the seed the demo uses itself.
    config.seed = 1;
    config.cameraHeightM = SceneGen::demoCameraHeightM; // the demo's own scene
    return config;
}

// Must agree with the width and height in SmallScene().
const char* kDemoSize = "960x540";

// Turns an OpenCV picture into the planar frame that ClipWriter takes. I420 stores chroma at half
// size both ways, so width and height must be even. For 960x540 that is 518400 bytes of Y, then
// 129600 of U and 129600 of V.
OvnHost::Frame FrameOf(const cv::Mat& bgr)
{
    cv::Mat i420;
    cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
    OvnHost::Frame frame;
    frame.Allocate(bgr.cols, bgr.rows);
    // One pointer can walk all three planes because the converted matrix is a single block without
    // row padding. The offsets below are plane sizes, so the frame's planes must be unpadded as
    // well.
    const uint8_t* data = i420.ptr<uint8_t>();
    std::copy_n(data, frame.y.size(), frame.y.begin());
    std::copy_n(data + frame.y.size(), frame.u.size(), frame.u.begin());
    std::copy_n(data + frame.y.size() + frame.u.size(), frame.v.size(), frame.v.begin());
    return frame;
}

// One mpeg4 clip of the small scene and its truth, made once for the suite.
class HostProgram : public ::testing::Test {
protected:
    // Draws the scene once, writes it as a clip and keeps two versions of its truth: one on the
    // clip's clock and one on the generator's. The tests only read these, so they can run in any
    // order.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<TemporaryFolder>();
        SceneGen::SceneGenerator generator(SmallScene());
        // Reset here as well as at its definition, because the suite can be set up more than once
        // in a process, for example with --gtest_repeat.
        clipFrames = 0;
        {
            // The block destroys the writer, so the clip is finished before any test opens it.
            OvnHost::ClipWriter writer(*folder / "clip.avi", SmallScene().width, SmallScene().height, 25);
            cv::Mat bgr;
            while (generator.Next(bgr)) {
                writer.Write(FrameOf(bgr));
                ++clipFrames;
            }
        }
        // The clip is played from kStart on; its truth is shifted from the generator's origin to it.
        Json::Value truth;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream text(generator.TruthJson());
        ASSERT_TRUE(Json::parseFromStream(builder, text, &truth, &errors)) << errors;
        // Subtracting the origin first keeps only the offset in the clip: a sighting 80 ms after
        // the generator's first frame becomes kStart + 80.
        const uint64_t origin = generator.FrameTimeMs(0);
        for (auto& vehicle : truth["vehicles"])
            for (auto& sighting : vehicle["sightings"])
                sighting["timeMs"] = Json::UInt64(sighting["timeMs"].asUInt64() - origin + kStart);
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // the host reads it.
        std::ofstream(*folder / "truth.json") << OvnHost::CompactJson(truth);
        truthVehicles = OvnHost::TruthFromSceneJson(OvnHost::CompactJson(truth));
        // Left unshifted, because the demo run gets no --start-time and reports times on the
        // generator's own clock.
        demoTruth = OvnHost::TruthFromSceneJson(generator.TruthJson());
        // Joined as "A;B;C", without a separator at either end, which is the form the countries
        // property is given in. Without the clear, a second set-up would append the list again.
        countries.clear();
        for (const auto& country : SceneGen::PlateCountries())
            countries += (countries.empty() ? "" : ";") + country;
    }
    // Destroying the folder object deletes the clip and the truth file from disk.
    static void TearDownTestSuite() { folder.reset(); }

    // A pointer, so that the folder exists from set-up to tear-down and not for the whole life of
    // the process.
    static std::unique_ptr<TemporaryFolder> folder;
    static long clipFrames;
    static std::vector<OvnHost::TruthVehicle> truthVehicles, demoTruth;
    static std::string countries;
};

std::unique_ptr<TemporaryFolder> HostProgram::folder;
long HostProgram::clipFrames = 0;
std::vector<OvnHost::TruthVehicle> HostProgram::truthVehicles, HostProgram::demoTruth;
std::string HostProgram::countries;

// Checks one plate event; both time limits are inclusive. The ASSERT lines leave only this
// function, so the calling test goes on to its next event after a failure.
void ExpectWellFormedPlateEvent(const Json::Value& line, uint64_t first, uint64_t last)
{
    SCOPED_TRACE(OvnHost::CompactJson(line));
    // The event carries its document twice: as the text the plug-in gave, checked here, and parsed
    // under "json", checked below.
    EXPECT_TRUE(line["properties"]["Json"].isString());
    EXPECT_EQ(line["properties"]["DetectorsGroup"].asString(), "LprDetector");
    EXPECT_TRUE(line["properties"]["ObjectId"].isInt());
    EXPECT_GE(line["time"].asUInt64(), first);
    EXPECT_LE(line["time"].asUInt64(), last);
    // The plug-in's time text: a fraction only when the second has one.
    const bool wholeSecond = line["time"].asUInt64() % 1000 == 0;
    // At kStart the text must end after the six time digits; at kStart + 40 it needs a point and
    // six more digits.
    EXPECT_TRUE(std::regex_match(line["timeText"].asString(),
                                 std::regex(wholeSecond ? "[0-9]{8}T[0-9]{6}" : "[0-9]{8}T[0-9]{6}\\.[0-9]{6}")));
    const Json::Value& document = line["json"];
    ASSERT_TRUE(document.isObject()) << "the \"Json\" property was not parsed";
    // A plate event of another name has to meet only the checks above.
    if (line["name"].asString() == "plateRecognized") {
        // Must stop here on failure, since the lines below use element 0.
        ASSERT_EQ(document["Hypotheses"].size(), 1u);
        EXPECT_FALSE(document["Hypotheses"][0]["PlateFull"].asString().empty());
        // Four numbers given as fractions of the frame, not pixels, hence the range 0 to 1.
        const Json::Value& box = document["Hypotheses"][0]["PlateRectangle"];
        ASSERT_EQ(box.size(), 4u);
        for (const auto& value : box) {
            EXPECT_GE(value.asDouble(), 0.0);
            EXPECT_LE(value.asDouble(), 1.0);
        }
    }
}

// Runs the host on a scene it generates itself and checks the printed events, the summary, the
// snapshots and the HTML report against each other and against demoTruth.
TEST_F(HostProgram, DemoSceneReadsPlatesOfTheTruthAndLeavesSnapshotsAndAReport)
{
    TemporaryFolder out;
    const HostRun run = RunHost({"--quiet", "--demo-size", kDemoSize, "--demo-frames", "60", "--demo-vehicles", "3",
                                 "--snapshots", out / "shots", "--report", out / "report"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_TRUE(run.allLinesJson);
    const Json::Value& summary = run.Summary();
    ASSERT_TRUE(summary.isObject()) << "no summary line";
    // The host draws its own scene here; the count matches clipFrames because both come from 60
    // frames of the same configuration.
    EXPECT_EQ(summary["channels"][0]["frames"].asInt64(), clipFrames);
    EXPECT_EQ(summary["channels"][0]["receiveErrors"].asInt64(), 0);
    EXPECT_EQ(summary["score"]["vehicles"].asInt(), static_cast<int>(demoTruth.size()));

    const auto plates = run.Events("plateRecognized");
    ASSERT_FALSE(plates.empty()) << run.errors;
    std::set<std::string> truthTexts;
    for (const auto& vehicle : demoTruth)
        truthTexts.insert(vehicle.text);
    // Counts events, not vehicles: a plate reported correctly twice adds two.
    int matching = 0;
    for (const auto& plate : plates) {
        // The margin is 40 * 60 = 2400 ms on both sides, the length of the whole 60-frame scene,
        // so only times from a different clock fall outside.
        ExpectWellFormedPlateEvent(plate, demoTruth.front().beginMs - 40 * 60, demoTruth.back().endMs + 40 * 60);
        // The set's count is 0 or 1, so it can be added directly. The read text goes through
        // PlateKey, while the truth's text is compared as it stands.
        matching += truthTexts.count(OvnHost::PlateKey(plate["json"]["Hypotheses"][0]["PlateFull"].asString()));
        // Each recognised plate has its crops on disk.
        ASSERT_TRUE(plate["plateCrop"].isString());
        // The division binds tighter than the plus: the folder's operator/ first gives a string,
        // and the file name is appended to it.
        EXPECT_TRUE(std::filesystem::is_regular_file(out / "shots/" + plate["plateCrop"].asString()));
        EXPECT_TRUE(std::filesystem::is_regular_file(out / "shots/" + plate["frameCrop"].asString()));
    }
    EXPECT_GT(matching, 0) << "no plate text of the scene was read";
    // A vehicle counts as read only when none of its events misread it.
    EXPECT_LE(summary["score"]["readCorrectly"].asInt(), static_cast<int>([&] {
                  // Counts the distinct truth plates that at least one event got right, which is
                  // an upper limit for the score. A vehicle read right once and wrong once counts
                  // here but not in readCorrectly.
                  std::set<std::string> read;
                  for (const auto& plate : plates) {
                      const auto key = OvnHost::PlateKey(plate["json"]["Hypotheses"][0]["PlateFull"].asString());
                      if (truthTexts.count(key))
                          read.insert(key);
                  }
                  return read.size();
              }()));

    // One report row per plate event, and nothing half-written left beside it.
    std::ifstream page(out / "report/index.html");
    ASSERT_TRUE(page.good());
    const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    // Rows are counted by their opening tag. Each search starts one character after the last hit,
    // so it moves on and no row counts twice.
    size_t rows = 0;
    for (size_t at = html.find("<tr><td class=\"crop\">"); at != std::string::npos;
         at = html.find("<tr><td class=\"crop\">", at + 1))
        ++rows;
    EXPECT_EQ(rows, plates.size() + run.Events("plateUnrecognized").size());
    // The timeline marks each of them, and the channel's processing rate is plotted.
    size_t marks = 0;
    for (size_t at = html.find("<rect class=\"mark "); at != std::string::npos;
         at = html.find("<rect class=\"mark ", at + 1))
        ++marks;
    EXPECT_EQ(marks, rows);
    // The search for the line starts at the plot, so a polyline earlier in the page would not
    // satisfy the check.
    const size_t plot = html.find("<svg class=\"rates\"");
    ASSERT_NE(plot, std::string::npos);
    EXPECT_NE(html.find("<polyline", plot), std::string::npos);
    // Rows are checked against the scene: every vehicle read right has a ticked row.
    size_t ticks = 0;
    for (size_t at = html.find("&#10003;"); at != std::string::npos; at = html.find("&#10003;", at + 1))
        ++ticks;
    // Ticks are per row, so a vehicle with two correct events may have two. That puts their number
    // between the vehicles read correctly and the matching events.
    EXPECT_GE(ticks, summary["score"]["readCorrectly"].asUInt());
    EXPECT_LE(ticks, static_cast<size_t>(matching));
    // A temporary name such as one ending in .tmp would fail here. Only the top level of the
    // report is looked at, and folders must have no extension.
    for (const auto& entry : std::filesystem::directory_iterator(out / "report"))
        EXPECT_EQ(entry.path().extension(), entry.is_directory() ? "" : ".html") << entry.path();
}

TEST_F(HostProgram, VideoFileKeepsItsTimeStampsShiftedToTheStartAndIsScored)
{
    const HostRun run = RunHost({*folder / "clip.avi", "--quiet", "--targets", "--start-time", std::to_string(kStart),
                                 "--set", "countries=" + countries, "--truth", *folder / "truth.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_TRUE(run.allLinesJson);
    const Json::Value& channel = run.Summary()["channels"][0];
    EXPECT_EQ(channel["frames"].asInt64(), clipFrames);
    // 60 frames at 25 fps last 2.4 seconds; the tolerance is slightly more than one frame of 0.04
    // seconds.
    EXPECT_NEAR(channel["inputSeconds"].asDouble(), clipFrames / 25.0, 0.05);

    // One frame past the end: the 60 frames start at offsets 0 to 2360 ms, and this is 2400.
    // Target lists must therefore stay strictly below it.
    const uint64_t last = kStart + static_cast<uint64_t>(clipFrames) * 40;
    const auto lists = run.Events("TargetList");
    ASSERT_FALSE(lists.empty());
    for (const auto& list : lists) {
        EXPECT_GE(list["time"].asUInt64(), kStart);
        EXPECT_LT(list["time"].asUInt64(), last);
        EXPECT_EQ((list["time"].asUInt64() - kStart) % 40, 0u) << "not a frame time of a 25 fps file";
        ASSERT_TRUE(list["targets"].isArray());
    }
    for (const auto& plate : run.Events("plateRecognized"))
        ExpectWellFormedPlateEvent(plate, kStart, last);
    // Shifted events still meet the shifted truth: every plate event belongs to a vehicle.
    const Json::Value& score = run.Summary()["score"];
    // The truth file the host read has to give the same number of vehicles as the truth parsed in
    // this process.
    EXPECT_EQ(score["vehicles"].asInt(), static_cast<int>(truthVehicles.size()));
    const auto plateEvents = run.Events("plateRecognized").size() + run.Events("plateUnrecognized").size();
    EXPECT_EQ(score["events"].asUInt(), plateEvents);
    // Without plate events there is no precision to judge.
    if (plateEvents > 0) {
        EXPECT_GT(score["detectionPrecision"].asDouble(), 0.5) << OvnHost::CompactJson(score);
    }
}

// Both channels are given the same file, and each must count all of its frames, so a clip shared
// out between them would fail.
TEST_F(HostProgram, SeveralChannelsEachRunTheWholeClipWithTheirOwnDetector)
{
    const HostRun run =
        RunHost({*folder / "clip.avi", "--quiet", "--no-events", "--channels", "2", "--set", "countries=" + countries});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The summary is still printed with --no-events, so exactly one line remains.
    ASSERT_EQ(run.lines.size(), 1u) << "--no-events printed events";
    const Json::Value& channels = run.Summary()["channels"];
    ASSERT_EQ(channels.size(), 2u);
    for (const auto& channel : channels) {
        EXPECT_EQ(channel["frames"].asInt64(), clipFrames);
        EXPECT_EQ(channel["receiveErrors"].asInt64(), 0);
        EXPECT_GT(channel["fps"].asDouble(), 0);
        // --no-events silences the printing only; the events are still counted for the summary.
        EXPECT_GT(channel["events"]["TargetList"].asInt64(), 0);
        EXPECT_GT(channel["plates"].asInt64(), 0) << "channel " << channel["channel"].asInt();
    }
}

TEST_F(HostProgram, GpuPathHandsNv12FramesTheDetectorAccepts)
{
    // 20 of the clip's 60 frames are enough, as this test asks only whether the frames are
    // accepted, not what is read from them.
    const HostRun run = RunHost(
        {*folder / "clip.avi", "--quiet", "--gpu-path", "--max-frames", "20", "--set", "countries=" + countries});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Json::Value& channel = run.Summary()["channels"][0];
    EXPECT_EQ(channel["frames"].asInt64(), 20);
    EXPECT_EQ(channel["receiveErrors"].asInt64(), 0) << "the plug-in refused the NV12 frames";
}

TEST_F(HostProgram, GpuPathReadsThePlatesOfTheClip)
{
    const HostRun run = RunHost({*folder / "clip.avi", "--quiet", "--gpu-path", "--start-time", std::to_string(kStart),
                                 "--set", "countries=" + countries, "--truth", *folder / "truth.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_GT(run.Summary()["channels"][0]["plates"].asInt64(), 0) << "nothing read from frames in device memory";
    const Json::Value& score = run.Summary()["score"];
    EXPECT_GT(score["detected"].asInt(), 0);
    EXPECT_GT(score["readCorrectly"].asInt(), 0);
    // Compared exactly, because a quotient of two equal counts is exactly 1.0. This is stricter
    // than the 0.5 asked of the run without --gpu-path.
    EXPECT_EQ(score["detectionPrecision"].asDouble(), 1.0) << run.errors;
}

TEST_F(HostProgram, WithoutThePluginOnlyDecodes)
{
    // The path names no file, so an attempt to load it would end the run with code 4, as in the
    // bad-input cases. Exit code 0 shows that --no-plugin prevents the attempt.
    const HostRun run = RunHost({*folder / "clip.avi", "--quiet", "--no-plugin", "--plugin", "/nonexistent.so"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.Summary()["channels"][0]["frames"].asInt64(), clipFrames);
}

// Makes its own clip, since it damages the file and the suite's clip is shared with the other
// tests.
TEST_F(HostProgram, CorruptFramesInTheMiddleAreSkippedAndMakeTheRunFail)
{
    // An H.264 file whose middle is overwritten with noise.
    TemporaryFolder scratch;
    SceneGen::SceneConfig config = SmallScene();
    config.width = 320;
    config.height = 180;
    config.frames = 50;
    SceneGen::SceneGenerator generator(config);
    long written = 0;
    {
        // The writer has to be gone before the file's size is taken and its bytes are replaced.
        OvnHost::ClipWriter writer(scratch / "clip.mp4", config.width, config.height, 25, "libx264");
        cv::Mat bgr;
        while (generator.Next(bgr)) {
            writer.Write(FrameOf(bgr));
            ++written;
        }
    }
    std::fstream file(scratch / "clip.mp4", std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(0, std::ios::end);
    const auto size = static_cast<long>(file.tellg());
    // A twentieth of the file. In one of 100000 bytes, bytes 50000 to 54999 are replaced; the
    // start and the end stay intact and the length does not change.
    std::string noise(static_cast<size_t>(size / 20), '\0');
    // A fixed start gives the same noise on every run. The unsigned multiplication wraps by
    // definition, and the top byte is taken because the low bits of such a generator repeat
    // quickly.
    uint32_t state = 12345;
    for (auto& c : noise)
        c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    file.seekp(size / 2);
    file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    // Closing writes out the buffered noise before the host opens the file.
    file.close();

    const HostRun run = RunHost({scratch / "clip.mp4", "--quiet", "--no-plugin"});
    EXPECT_EQ(run.exitCode, 6) << run.errors;
    EXPECT_NE(run.errors.find("corrupt frame(s) could not be decoded and were skipped"), std::string::npos);
    const Json::Value& channel = run.Summary()["channels"][0];
    // With 50 frames written, this and the next two checks ask for at least one corrupt frame and
    // for 26 to 49 good ones.
    EXPECT_GT(channel["corruptFrames"].asInt64(), 0);
    EXPECT_GT(channel["frames"].asInt64(), written / 2) << "decoding stopped at the damage";
    EXPECT_LT(channel["frames"].asInt64(), written);
}

// One failing run: a label for the trace, the arguments, the exact exit code and a piece of text
// that standard error must contain.
struct BadRun {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;
};

// The table fixes the exit codes: 2 for options and configuration, 3 for the input, 4 for loading
// the plug-in or finding the detector, 5 for a property the plug-in rejects.
TEST_F(HostProgram, BadInputStopsWithOneMessageAndItsExitCode)
{
    TemporaryFolder scratch;
    {
        // A sound file: readable, but without a video stream.
        std::ofstream wav(scratch / "tone.wav", std::ios::binary);
        // 800 samples of two bytes make 1600 data bytes. The RIFF size leaves out its own first 8
        // bytes, so it is the other 36 header bytes plus the data, 1636.
        const uint32_t samples = 800, dataBytes = samples * 2, riffBytes = 36 + dataBytes;
        // The byte rate follows from the others: 8000 samples a second, one channel, two bytes
        // each, 16000.
        const uint32_t rate = 8000, byteRate = 16000, formatBytes = 16;
        const uint16_t pcm = 1, mono = 1, align = 2, bits = 16;
        // The numbers are written as they lie in memory. WAV fields are little-endian, so this
        // relies on a little-endian machine.
        wav.write("RIFF", 4).write(reinterpret_cast<const char*>(&riffBytes), 4).write("WAVEfmt ", 8);
        wav.write(reinterpret_cast<const char*>(&formatBytes), 4).write(reinterpret_cast<const char*>(&pcm), 2);
        wav.write(reinterpret_cast<const char*>(&mono), 2).write(reinterpret_cast<const char*>(&rate), 4);
        wav.write(reinterpret_cast<const char*>(&byteRate), 4).write(reinterpret_cast<const char*>(&align), 2);
        wav.write(reinterpret_cast<const char*>(&bits), 2).write("data", 4);
        wav.write(reinterpret_cast<const char*>(&dataBytes), 4);
        const std::vector<char> silence(dataBytes, 0);
        wav.write(silence.data(), static_cast<std::streamsize>(silence.size()));
        // Cut off in the middle of an object, so the parser fails. The next file parses, but holds
        // text where a number belongs.
        std::ofstream(scratch / "broken.json") << "{\"properties\": {\"minPlateAR\": ";
        std::ofstream(scratch / "typed.json") << "{\"properties\": {\"minPlateAR\": \"high\"}}";
        std::filesystem::create_directory(scratch / "empty");
    }
    // Cases that are not about the input use this good clip, so the fault named in the row is the
    // only one.
    const std::string clip = *folder / "clip.avi";
    const std::vector<BadRun> cases = {
        {"missing file", {scratch / "absent.mp4"}, 3, "absent.mp4"},
        {"no video stream", {scratch / "tone.wav"}, 3, "has no video stream"},
        {"folder without pictures", {scratch / "empty"}, 3, "holds no pictures"},
        {"unknown property", {clip, "--set", "minPlateRatio=60"}, 2, "unknown property \"minPlateRatio\""},
        {"wrong-typed value", {clip, "--set", "minPlateAR=sixty"}, 2, "\"minPlateAR\" takes a int"},
        {"wrong-typed JSON value", {clip, "--config", scratch / "typed.json"}, 2, "\"minPlateAR\" takes a int"},
        {"broken JSON", {clip, "--config", scratch / "broken.json"}, 2, "is not valid JSON"},
        {"points out of the frame", {clip, "--set", "cropPolyline=[[0,0],[2,0],[1,1]]"}, 2, "between 0 and 1"},
        {"plug-in that does not load", {clip, "--plugin", scratch / "nothing.so"}, 4, "cannot load the plug-in"},
        {"unknown detector kind", {clip, "--detector", "LprDetector_Nothing"}, 4, "no detector of kind"},
        {"value the plug-in rejects", {clip, "--set", "mode=gpu0"}, 5, "rejected property \"mode\" = gpu0 (result 6)"},
        {"unknown option", {clip, "--fast"}, 2, "unknown option --fast"},
        {"invalid service configuration", {"--service-config", scratch / "typed.json"}, 2, "unknown section"},
    };
    // The checks in the loop do not stop the test, so one failing case does not hide the others.
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.what);
        const HostRun run = RunHost(bad.arguments);
        EXPECT_EQ(run.exitCode, bad.exitCode) << run.errors;
        EXPECT_NE(run.errors.find(bad.message), std::string::npos) << run.errors;
        EXPECT_TRUE(run.lines.empty()) << "wrote output before failing";
    }
}

TEST_F(HostProgram, KeepGoingRunsPastARejectedProperty)
{
    // Without --keep-going the same property value ends the run with code 5; here the rejection is
    // still reported, but all five frames are processed.
    const HostRun run = RunHost(
        {*folder / "clip.avi", "--quiet", "--no-events", "--max-frames", "5", "--set", "mode=gpu0", "--keep-going"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("rejected property \"mode\""), std::string::npos);
    EXPECT_EQ(run.Summary()["channels"][0]["frames"].asInt64(), 5);
}

TEST_F(HostProgram, ServiceConfigurationRunsEachSourceWithItsOwnProperties)
{
    // The second source's detector gets a value the plug-in rejects; only that channel's does.
    TemporaryFolder scratch;
    const std::string clip = *folder / "clip.avi";
    Json::Value config;
    // Assigning through an index creates the array and its elements as needed. The names under
    // "options" are the command line's, without the dashes.
    config["sources"][0]["input"] = clip;
    config["sources"][0]["properties"]["countries"] = countries;
    config["sources"][1]["input"] = clip;
    config["sources"][1]["properties"]["countries"] = countries;
    config["sources"][1]["properties"]["mode"] = "gpu0";
    config["options"]["max-frames"] = 5;
    config["options"]["keep-going"] = true;
    config["options"]["quiet"] = true;
    config["options"]["no-events"] = true;
    std::ofstream(scratch / "ovn.json") << OvnHost::CompactJson(config);

    const HostRun run = RunHost({"--service-config", scratch / "ovn.json"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    size_t rejections = 0;
    // The search position moves on by one after each hit, so the loop counts every occurrence and
    // ends.
    for (size_t at = 0; (at = run.errors.find("rejected property \"mode\"", at)) != std::string::npos; ++at)
        ++rejections;
    EXPECT_EQ(rejections, 1u) << run.errors;
    EXPECT_EQ(run.errors.find("no \"countries\" set"), std::string::npos) << "a source's countries were lost";
    const Json::Value& channels = run.Summary()["channels"];
    ASSERT_EQ(channels.size(), 2u);
    for (const auto& channel : channels)
        EXPECT_EQ(channel["frames"].asInt64(), 5);

    // The command line's value wins over the file's.
    const HostRun shorter = RunHost({"--service-config", scratch / "ovn.json", "--max-frames", "3"});
    // Only max-frames is given again; the sources still come from the file.
    EXPECT_EQ(shorter.Summary()["channels"][0]["frames"].asInt64(), 3) << shorter.errors;
}

} // namespace

TEST_F(HostProgram, ThePlateOfTheLastPictureIsReportedWhenTheInputEnds)
{
    // A still picture's plate is reported once it is gone; after the last picture nothing
    // comes that it is gone from. The picture is given twice: its plate reads unsurely, and
    // two agreeing readings make a plate of a slow stream.
    SceneGen::SceneConfig config;
    config.width = 1280;
    config.height = 720;
    config.frames = 1;
    config.vehicles = 8;
    config.seed = 100;
    config.surroundings = false; // the street's plate-like signs are the recogniser's matter
    SceneGen::SceneGenerator generator(config);
    cv::Mat picture;
    ASSERT_TRUE(generator.Next(picture));
    // The scene has a single frame, so a vehicle's first sighting is its only one. Hidden plates
    // are left out, and a report of one would fail below.
    std::set<std::string> inView;
    for (const auto& vehicle : generator.Truth().vehicles)
        if (!vehicle.sightings.empty() && !vehicle.sightings.front().occluded)
            inView.insert(vehicle.plate.text);
    ASSERT_FALSE(inView.empty());
    TemporaryFolder pictures;
    // PNG is lossless, so both files decode to the same pixels and the order they are read in
    // makes no difference.
    ASSERT_TRUE(cv::imwrite(pictures / "a.png", picture));
    ASSERT_TRUE(cv::imwrite(pictures / "b.png", picture));

    // At 2 fps the two pictures lie 500 ms apart, at kStart and kStart + 500.
    const HostRun run = RunHost({pictures.Path(), "--quiet", "--targets", "--fps", "2", "--start-time",
                                 std::to_string(kStart), "--set", "countries=" + countries});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto plates = run.Events("plateRecognized");
    ASSERT_FALSE(plates.empty()) << "the last picture's plates were not reported";
    std::set<std::string> reported;
    for (const auto& plate : plates) {
        const std::string text = plate["json"]["Hypotheses"][0]["PlateFull"].asString();
        EXPECT_EQ(inView.count(text), 1u) << text << " is no plate of the picture";
        // Inserting fails for a text that is already in the set, which is how a repeated report
        // shows.
        EXPECT_TRUE(reported.insert(text).second) << text << " reported twice";
    }
    // The frames before and after the input are the host's own: no target list is reported
    // for them. The first picture is read: the host waited for the plug-in's engine.
    std::set<uint64_t> listTimes;
    for (const auto& list : run.Events("TargetList"))
        listTimes.insert(list["time"].asUInt64());
    // Compared as a whole set, so a missing picture fails as well as a list at any other time.
    EXPECT_EQ(listTimes, (std::set<uint64_t>{kStart, kStart + 500}));
    EXPECT_GT(run.Summary()["channels"][0]["warmUpFrames"].asInt64(), 0);
}

TEST_F(HostProgram, ALonePictureOfASurePlateIsReportedOnce)
{
    // A folder of one picture has no spacing of its own: the frames after it keep its rate,
    // so that the plug-in takes it for the slow stream it is and reports the plate read once.
    const std::filesystem::path photo = std::filesystem::path(OVN_SHARED_DATA_DIR) / "plates-dev" / "eu-test_031.jpg";
    // The photograph is optional: without it the test is skipped, not failed.
    if (!std::filesystem::exists(photo))
        GTEST_SKIP() << "no real photographs beside the repository";
    // Copied into a folder of its own so that the host finds exactly one picture there.
    TemporaryFolder pictures;
    std::filesystem::copy_file(photo, pictures / "eu-test_031.jpg");

    const HostRun run = RunHost({pictures.Path(), "--quiet", "--fps", "2", "--set", "countries=Netherlands"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto plates = run.Events("plateRecognized");
    ASSERT_EQ(plates.size(), 1u);
    EXPECT_EQ(plates[0]["json"]["Hypotheses"][0]["PlateFull"].asString(), "RK619AS");
}
