/*
 * Checks the scene generator on its own, then uses its planned truth to judge plate recognition.
 * The first test compares two generators with the same config, in their JSON and in their pixels.
 * The second pushes each rendered frame through a plate detector, collecting finished tracks and
 * the latest text of each track id. Once the frames run out, it matches tracks to planned vehicles
 * by text and checks direction and speed, the speed coming from a calibration with the scene's own
 * corners and road size.
 */
#include <map>

#include <gtest/gtest.h>
#include <json/json.h>

#include "SceneGen/SceneGenerator.h"
#include "SdkTestSupport.h"

using namespace VimoraNumbers;
using namespace SdkTest;

namespace {

// Both tests build on this scene and repeat its size as literals, and the second opens its
// detector for the same two countries, so a change here must be carried over there.
SceneGen::SceneConfig SmallScene()
{
    SceneGen::SceneConfig config;
    config.width = 1280;
    config.height = 720;
    config.frames = 60;
    config.vehicles = 2;
    config.seed = 11;
    config.countries = {"Russia", "Germany"};
    return config;
}

TEST(SceneGenerator, TruthIsDeterministicAndComplete)
{
    SceneGen::SceneGenerator a(SmallScene()), b(SmallScene());
    EXPECT_EQ(a.TruthJson(), b.TruthJson());

    Json::Value root;
    std::string errors;
    const std::string json = a.TruthJson();
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    // The lookups below need a parsed root, so a parse error ends the test with the parser's
    // message.
    ASSERT_TRUE(reader->parse(json.data(), json.data() + json.size(), &root, &errors)) << errors;
    EXPECT_EQ(root["width"].asInt(), 1280);
    EXPECT_EQ(root["calibration"]["corners"].size(), 4u);
    ASSERT_EQ(root["vehicles"].size(), 2u);
    for (const auto& v : root["vehicles"]) {
        EXPECT_FALSE(v["text"].asString().empty());
        EXPECT_TRUE(v["direction"].asString() == "incoming" || v["direction"].asString() == "outgoing");
        EXPECT_GT(v["speedMps"].asDouble(), 0);
        EXPECT_GT(v["sightings"].size(), 5u);
    }
    // Pixels too are the same for a seed, whatever else used OpenCV's random numbers.
    cv::Mat frame, other, unrelated(8, 8, CV_8U);
    // The order matters: OpenCV's shared random state is moved on between the two renderings, so a
    // generator that drew from it would give b a different picture.
    ASSERT_TRUE(a.Next(frame));
    cv::randu(unrelated, 0, 255);
    ASSERT_TRUE(b.Next(other));
    EXPECT_EQ(cv::norm(frame, other, cv::NORM_INF), 0.0);
    // Rendering follows the planned frames.
    int frames = 1;
    // One frame was already drawn above, hence the count from 1: with 60 frames this loop has to
    // run 59 times.
    while (a.Next(frame)) {
        ASSERT_EQ(frame.size(), cv::Size(1280, 720));
        ++frames;
    }
    EXPECT_EQ(frames, a.Truth().config.frames);
}

// The demo scene end to end: every plate is tracked, read, given its direction and speed.
TEST(SceneRecognition, GeneratedSceneIsReadTrackedAndTimed)
{
    SceneGen::SceneGenerator scene(SmallScene());
    const auto& truth = scene.Truth();
    auto detector = PlateDetector({PlateCountry::Germany, PlateCountry::Russia});
    std::map<int, std::string> texts;
    std::vector<TrackResult> finished;
    cv::Mat bgr;
    uint64_t label = 0;
    while (scene.Next(bgr)) {
        // Next has already moved the index on, so the frame just drawn is the one before it.
        const uint64_t ms = scene.FrameTimeMs(scene.FrameIndex() - 1);
        for (auto& t : detector->pushFrame(BgrFrame(bgr, ms), label))
            finished.push_back(std::move(t));
        EXPECT_EQ(label, ms);
        // Each frame overwrites the text, leaving the last one the track had while still open. The
        // finished tracks are looked up here by id later on.
        for (const auto& u : detector->unfinalizedTracks())
            texts[u.trackId] = u.fullText;
    }
    // Tracks still open after the last frame come out only now; without this call a vehicle in
    // view at the end could be missing.
    for (auto& t : detector->finalizeTracks())
        finished.push_back(std::move(t));

    VehicleVelocity velocity;
    std::vector<PointF> corners;
    for (const auto& c : truth.calibration.corners)
        corners.push_back({c.x, c.y});
    ASSERT_TRUE(velocity.InitWithRect(corners, static_cast<float>(truth.calibration.widthM),
                                      static_cast<float>(truth.calibration.lengthM), 1280, 720,
                                      {true, 4.f, 100, 100000}));
    for (const auto& vehicle : truth.vehicles) {
        // Several tracks may carry the same text; the one with the most plates wins, as it gives
        // the longest run to time.
        const TrackResult* found = nullptr;
        for (const auto& t : finished)
            if (texts[t.trackId] == vehicle.plate.text && (!found || t.plates.size() > found->plates.size()))
                found = &t;
        ASSERT_NE(found, nullptr) << vehicle.plate.text;
        EXPECT_EQ(found->vehicleDirection,
                  vehicle.direction == "incoming" ? VehicleDirection::Incoming : VehicleDirection::Outgoing);
        // The labels are frame times in milliseconds, so the first and last plate bound the
        // measured time.
        const double speed =
            velocity.CalculateSpeed(*found, found->plates.front().frameLabel, found->plates.back().frameLabel);
        // The tolerance is relative: at 20 m/s the result may be off by 1 m/s.
        EXPECT_NEAR(speed, vehicle.speedMps, 0.05 * vehicle.speedMps) << vehicle.plate.text;
    }
}

} // namespace
