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
        {"A123BC", "Russia", 1, 36.0, 1000, 2000, {}},
        {"XY99", "Germany", 2, 72.0, 1500, 3000, {}}, // overlaps the first in time
        {"LOST1", "France", 1, -1, 5000, 6000, {}},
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
    // XY99 was misread once and read once: not an exact read.
    EXPECT_EQ(score.readCorrectly, 1);
    EXPECT_EQ(score.detected, 2);
    EXPECT_EQ(score.matchedEvents, 3);
    EXPECT_EQ(score.duplicates, 1);
    EXPECT_DOUBLE_EQ(score.Precision(), 0.75);
    EXPECT_EQ(score.directionKnown, 3);
    EXPECT_EQ(score.directionCorrect, 2);
    EXPECT_EQ(score.speeds, 2);
    EXPECT_NEAR(score.speedAbsErrorKmph / score.speeds, 3.0, 1e-9);
    EXPECT_NEAR(score.speedRelativeError / score.speeds, (4.0 / 36 + 2.0 / 72) / 2, 1e-9);
    EXPECT_EQ(score.misses.size(), 3u); // XY99 misread, LOST1 missed, GHOST stray
}

// A scene truth with places: a 1000x500 picture, two plates side by side at the same time.
const char* kPlacedScene = R"({"width":1000,"height":500,"vehicles":[
    {"text":"AB123","direction":"incoming","speedMps":10,"sightings":[
        {"timeMs":1000,"box":[100,100,100,25]},{"timeMs":1040,"box":[100,120,104,26]}]},
    {"text":"AB128","direction":"outgoing","speedMps":20,"sightings":[
        {"timeMs":1000,"box":[600,300,100,25]},{"timeMs":1040,"box":[600,280,96,24]}]}]})";

PlateEvent Placed(uint64_t time, const std::string& text, const std::string& best, std::vector<double> rectangle,
                  double speedKmph = -1)
{
    PlateEvent event = Recognized(time, text, 0, speedKmph);
    event.document["Hypotheses"][0]["TimeBest"] = best;
    for (double value : rectangle)
        event.document["Hypotheses"][0]["PlateRectangle"].append(value);
    return event;
}

TEST(Scoring, EventsBelongToTheVehicleWhosePlateTheyOutline)
{
    const auto truth = OvnHost::TruthFromSceneJson(kPlacedScene);
    ASSERT_EQ(truth.size(), 2u);
    ASSERT_EQ(truth[0].sightings.size(), 2u);
    EXPECT_DOUBLE_EQ(truth[0].sightings[1].bottom, 146.0 / 500);
    // Event times are report times; the place is judged at the best reading's time.
    const std::vector<PlateEvent> events = {
        // The right-hand plate misread as the left one's text: charged to the right one.
        Placed(3000, "AB123", "19700101T000001.040000", {0.6, 0.56, 0.696, 0.608}, 72),
        Placed(3100, "AB123", "19700101T000001.000000", {0.1, 0.2, 0.2, 0.25}, 40),
        // Where no plate was at that time.
        Placed(3200, "ZZ999", "19700101T000001.000000", {0.4, 0.4, 0.5, 0.45}),
        // The right place at a time the plate was elsewhere.
        Placed(3300, "AB128", "19700101T000005.000000", {0.6, 0.6, 0.7, 0.65}),
    };
    const auto score = OvnHost::ScoreEvents(truth, events, 500);
    EXPECT_EQ(score.events, 4);
    EXPECT_EQ(score.matchedEvents, 2);
    EXPECT_EQ(score.detected, 2);
    EXPECT_EQ(score.readCorrectly, 1);
    EXPECT_EQ(score.duplicates, 0);
    ASSERT_EQ(score.speeds, 2);
    EXPECT_NEAR(score.speedAbsErrorKmph, 4.0, 1e-9);

    std::vector<PlateEvent> marked = events;
    OvnHost::MarkTruth(truth, marked, 500);
    EXPECT_EQ(marked[0].truthText, "AB128");
    EXPECT_EQ(marked[1].truthText, "AB123");
    EXPECT_EQ(marked[2].truthText, "");
    EXPECT_EQ(marked[3].truthText, "");
}

TEST(Scoring, ToleranceWidensTheTimeWindow)
{
    const std::vector<TruthVehicle> truth = {{"AB12", "", 0, -1, 1000, 1000, {}}};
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

TEST(Scoring, PicturesOfOnePlateMomentsApartAreOnePassage)
{
    TemporaryFolder folder;
    std::string table;
    // At 2 pictures a second: A twice in a row, B, A again 2.5 s after its last, C, then A 3.5 s later.
    const std::vector<std::pair<std::string, std::string>> pictures = {
        {"p01.jpg", "AAA1"}, {"p02.jpg", "AAA1"}, {"p03.jpg", "BBB2"}, {"p04.jpg", "CCC3"}, {"p05.jpg", "CCC3"},
        {"p06.jpg", "DDD4"}, {"p07.jpg", "AAA1"}, {"p08.jpg", "EEE5"}, {"p09.jpg", "EEE5"}, {"p10.jpg", "EEE5"},
        {"p11.jpg", "EEE5"}, {"p12.jpg", "EEE5"}, {"p13.jpg", "FFF6"}, {"p14.jpg", "AAA1"}};
    for (const auto& [name, text] : pictures) {
        std::ofstream(folder / name) << "x";
        table += name + "\t1\t2\t3\t4\t" + text + "\n";
    }
    std::ofstream(folder / "truth.tsv") << table;
    OvnHost::SourceOptions options;
    options.startTimeMs = 0;
    options.imageFrameRate = 2;
    const auto truth = OvnHost::LoadTruth(folder.Path(), options);
    std::vector<std::pair<std::string, uint64_t>> passages;
    for (const auto& vehicle : truth)
        passages.emplace_back(vehicle.text, vehicle.endMs - vehicle.beginMs);
    const std::vector<std::pair<std::string, uint64_t>> expected = {
        {"AAA1", 3000}, {"BBB2", 0}, {"CCC3", 500}, {"DDD4", 0}, {"EEE5", 2000}, {"FFF6", 0}, {"AAA1", 0}};
    EXPECT_EQ(passages, expected);
}

TEST(Scoring, AnEventBelongsToThePictureWhereItsPlateFirstShowed)
{
    // Picture 2 shows picture 1's plate in its background, so that plate's event ends there.
    const std::vector<TruthVehicle> truth = {{"OUM7311", "br", 0, -1, 1000, 1000, {}},
                                             {"OUN4297", "br", 0, -1, 1500, 1500, {}}};
    PlateEvent first = Recognized(1500, "OUM7311", 0);
    first.document["TimeBegin"] = "19700101T000001";
    first.document["TimeEnd"] = "19700101T000001.500000";
    const std::vector<PlateEvent> events = {first, Recognized(1500, "OUN4297", 0)};
    const auto score = OvnHost::ScoreEvents(truth, events, 250);
    EXPECT_EQ(score.readCorrectly, 2);
    EXPECT_EQ(score.duplicates, 0);
}

} // namespace
