#include <fstream>

#include <gtest/gtest.h>

#include "HostRun.h"
#include "Scoring.h"

namespace {

using OvnHost::PlateEvent;
using OvnHost::TruthVehicle;

PlateEvent Recognized(uint64_t time, const std::string& text, int direction, double speedKmph = -1)
{
    PlateEvent event;
    event.name = "plateRecognized";
    event.time = time;
    event.document["Direction"] = direction;
    event.document["Hypotheses"][0]["PlateFull"] = text;
    if (speedKmph >= 0)
        event.document["SpeedKmph"] = speedKmph;
    return event;
}

TEST(Scoring, ReadRateRecallPrecisionDirectionAndSpeed)
{
    const std::vector<TruthVehicle> truth = {
        {"A123BC", "Russia", 1, 36.0, 1000, 2000},
        {"XY99", "Germany", 2, 72.0, 1500, 3000}, // overlaps the first in time
        {"LOST1", "France", 1, -1, 5000, 6000},
    };
    const std::vector<PlateEvent> events = {
        Recognized(1600, "a-123 bc", 1, 40.0), // read, right direction, 4 km/h off
        Recognized(1700, "XY98", 1, 70.0),     // during both: misread, wrong direction, 2 km/h off
        Recognized(2900, "XY99", 2),           // read later, right direction
        Recognized(9000, "GHOST", 0),          // no vehicle in view
    };
    const auto score = OvnHost::ScoreEvents(truth, events, 0);
    EXPECT_EQ(score.vehicles, 3);
    EXPECT_EQ(score.events, 4);
    EXPECT_EQ(score.readCorrectly, 2);
    EXPECT_EQ(score.detected, 2);
    EXPECT_EQ(score.matchedEvents, 3);
    EXPECT_DOUBLE_EQ(score.Precision(), 0.75);
    EXPECT_EQ(score.directionKnown, 3);
    EXPECT_EQ(score.directionCorrect, 2);
    EXPECT_EQ(score.speeds, 2);
    EXPECT_NEAR(score.speedAbsErrorKmph / score.speeds, 3.0, 1e-9);
}

TEST(Scoring, ToleranceWidensTheTimeWindow)
{
    const std::vector<TruthVehicle> truth = {{"AB12", "", 0, -1, 1000, 1000}};
    const std::vector<PlateEvent> late = {Recognized(1300, "AB12", 0)};
    EXPECT_EQ(OvnHost::ScoreEvents(truth, late, 200).readCorrectly, 0);
    EXPECT_EQ(OvnHost::ScoreEvents(truth, late, 300).readCorrectly, 1);
}

TEST(Scoring, SceneTruthAndPhotoTableAreRead)
{
    const auto scene = OvnHost::TruthFromSceneJson(
        R"({"vehicles":[{"text":"AB 12","country":"Poland","direction":"outgoing","speedMps":10,
            "sightings":[{"frame":3,"timeMs":120},{"frame":1,"timeMs":40}]},
           {"text":"NEVER","sightings":[]}]})");
    ASSERT_EQ(scene.size(), 1u) << "a vehicle never seen is not part of the truth";
    EXPECT_EQ(scene[0].text, "AB12");
    EXPECT_EQ(scene[0].direction, 2);
    EXPECT_DOUBLE_EQ(scene[0].speedKmph, 36.0);
    EXPECT_EQ(scene[0].beginMs, 40u);
    EXPECT_EQ(scene[0].endMs, 120u);

    TemporaryFolder folder;
    for (const char* name : {"us-B.jpg", "br-A.jpg", "eu-C.png"})
        std::ofstream(folder / name) << "x";
    std::ofstream(folder / "truth.tsv") << "br-A.jpg\t1\t2\t3\t4\tAAA1111\nus-B.jpg\t1\t2\t3\t4\tBBB2222\n";
    OvnHost::SourceOptions options;
    options.startTimeMs = 10'000;
    options.imageFrameRate = 10;
    const auto photos = OvnHost::LoadTruth(folder.Path(), options);
    ASSERT_EQ(photos.size(), 2u) << "only pictures with a truth line count";
    // Pictures are timed in name order: br-A, eu-C, us-B.
    EXPECT_EQ(photos[0].text, "AAA1111");
    EXPECT_EQ(photos[0].country, "br");
    EXPECT_EQ(photos[0].beginMs, 10'000u);
    EXPECT_EQ(photos[1].text, "BBB2222");
    EXPECT_EQ(photos[1].beginMs, 10'200u);
}

} // namespace
