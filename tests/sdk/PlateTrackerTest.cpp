#include <algorithm>

#include <gtest/gtest.h>

#include "Tracking/PlateTracker.h"

using namespace VimoraNumbers;
using namespace VimoraNumbers::Internal;

namespace {

PlateObservation Seen(const std::string& text, float reliability, int x, int y, int width = 120, uint64_t label = 0)
{
    PlateObservation o;
    o.plate.text = text;
    o.plate.reliability = reliability;
    o.plate.rect = {x, y, width, width / 4};
    o.plate.frameLabel = label;
    o.plate.timestampMicrosecond = label * 1000;
    o.country = PlateCountry::Russia;
    o.type = RussianNumberType::Private;
    return o;
}

TEST(PlateTracker, MovingPlateKeepsItsIdAndFinishesAfterAbsence)
{
    TrackerSettings settings;
    settings.maxMissedFrames = 2;
    settings.maxHiddenFrames = 2;
    PlateTracker tracker(settings);
    const char* texts[] = {"A123BC77", "A123BC77", "A123BO77", "A123BC77", "A123BC77"};
    for (int f = 0; f < 5; ++f) {
        // Moving down and growing: towards the camera.
        const auto finished = tracker.Update({Seen(texts[f], 0.8f, 500, 100 + f * 40, 100 + f * 6, 1000 + f * 40)});
        EXPECT_TRUE(finished.empty());
        const auto live = tracker.Live();
        // Shown from its third reading on, with all of its readings.
        ASSERT_EQ(live.size(), f >= 2 ? 1u : 0u);
        if (f >= 2) {
            EXPECT_EQ(live[0].trackId, 1);
            EXPECT_EQ(live[0].plates.size(), static_cast<std::size_t>(f + 1));
        }
    }
    EXPECT_EQ(tracker.Live()[0].fullText, "A123BC77");
    EXPECT_EQ(tracker.Current().size(), 1u);

    EXPECT_TRUE(tracker.Update({}).empty());
    EXPECT_TRUE(tracker.Current().empty());
    EXPECT_TRUE(tracker.Update({}).empty());
    const auto finished = tracker.Update({});
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].trackId, 1);
    EXPECT_EQ(finished[0].vehicleDirection, VehicleDirection::Incoming);
    EXPECT_EQ(finished[0].plates.front().frameLabel, 1000u);
    EXPECT_EQ(finished[0].plates.back().frameLabel, 1160u);
    EXPECT_EQ(finished[0].plateCountry, PlateCountry::Russia);
    EXPECT_GT(finished[0].reliability, 0.5f);
    EXPECT_TRUE(tracker.Live().empty());
}

TEST(PlateTracker, ConsensusIsWeightedAndDisagreementLowersReliability)
{
    PlateTracker agree, disagree;
    for (int f = 0; f < 6; ++f) {
        agree.Update({Seen("X777XX77", 0.8f, 300, 400 - f * 20, 120)});
        disagree.Update({Seen(f % 2 ? "X777XX77" : "X777XX71", f % 2 ? 0.8f : 0.3f, 300, 400 - f * 20, 120)});
    }
    EXPECT_EQ(disagree.Live()[0].fullText, "X777XX77");
    EXPECT_LT(disagree.Live()[0].reliability, agree.Live()[0].reliability);
    const auto done = disagree.FinishAll();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].vehicleDirection, VehicleDirection::Outgoing);
}

TEST(PlateTracker, PartialReadingsSupportTheFullReading)
{
    struct Reading {
        const char* text;
        float reliability;
        int freePositions = 0;
    };
    struct Case {
        const char* name;
        std::vector<Reading> readings; // one a frame, the plate moving down
        const char* told;
    };
    const Case cases[] = {
        {"a character cut off",
         {{"A123BC7", 0.9f}, {"A123BC7", 0.9f}, {"A123BC77", 0.8f}, {"A123BC77", 0.8f}},
         "A123BC77"},
        // What is left beside a post in front of the plate reads surely.
        {"characters in the middle hidden",
         {{"KLA26", 0.9f}, {"KLA26", 0.8f}, {"KLA4C26", 0.5f}, {"KLA4C26", 0.45f}},
         "KLA4C26"},
        // The plate's border read now and then as one more character is no fuller reading.
        {"the border read once",
         {{"A123BC77", 0.9f}, {"A123BC77", 0.9f}, {"A123BC77", 0.9f}, {"A123BC77", 0.9f}, {"IA123BC77", 0.9f}},
         "A123BC77"},
        // Seen whole once, its last character read unsurely; the part fits only a free format.
        {"the whole fitting a stricter format, read once",
         {{"40TJT", 0.98f, 5}, {"40TJT1", 0.43f}, {"40TJT", 0.9f, 5}},
         "40TJT1"},
        {"the border read once in a way a stricter format takes",
         {{"40TJT", 0.9f, 5}, {"40TJT", 0.9f, 5}, {"40TJT", 0.9f, 5}, {"40TJT", 0.9f, 5}, {"40TJT1", 0.3f}},
         "40TJT"},
    };
    for (const auto& c : cases) {
        PlateTracker tracker;
        int y = 300;
        for (const auto& r : c.readings) {
            auto o = Seen(r.text, r.reliability, 300, y);
            o.freePositions = r.freePositions;
            tracker.Update({o});
            y += 10;
        }
        ASSERT_EQ(tracker.Live().size(), 1u) << c.name;
        EXPECT_EQ(tracker.Live()[0].fullText, c.told) << c.name;
    }
}

TEST(PlateTracker, LookAlikeReadingThatFitsAStricterFormatIsThePlate)
{
    struct Case {
        const char* name;
        int looseReadings;  // of "O497KZY", which only a free format takes
        int strictReadings; // of "0497KZY", a Spanish plate
        int strictFree;     // free positions of the format "0497KZY" fits
        const char* told;
    };
    for (const auto& c : {Case{"split, loose side heavier", 6, 3, 0, "0497KZY"},
                          Case{"strict side read once in nine", 8, 1, 0, "O497KZY"},
                          Case{"both as loose: the heavier wins", 6, 3, 7, "O497KZY"},
                          Case{"strict side heavier", 2, 6, 0, "0497KZY"}}) {
        PlateTracker tracker;
        int f = 0;
        const auto read = [&](const char* text, int freePositions) {
            auto o = Seen(text, 0.6f, 300, 400 - 10 * f++, 120);
            o.country = freePositions ? PlateCountry::USA : PlateCountry::Spain;
            o.freePositions = freePositions;
            tracker.Update({o});
        };
        for (int i = 0; i < std::max(c.looseReadings, c.strictReadings); ++i) {
            if (i < c.looseReadings)
                read("O497KZY", 7);
            if (i < c.strictReadings)
                read("0497KZY", c.strictFree);
        }
        const auto done = tracker.FinishAll();
        ASSERT_EQ(done.size(), 1u) << c.name;
        EXPECT_EQ(done[0].plates.back().text, c.told) << c.name;
        EXPECT_EQ(done[0].plateCountry,
                  std::string(c.told) == "0497KZY" && c.strictFree == 0 ? PlateCountry::Spain : PlateCountry::USA)
            << c.name;
    }
}

TEST(PlateTracker, TwoPlatesTwoTracksAndFarJumpsStartNewOnes)
{
    TrackerSettings settings;
    settings.minReadings = 1;
    PlateTracker tracker(settings);
    tracker.Update({Seen("A111AA11", 0.9f, 100, 300), Seen("B222BB22", 0.9f, 900, 300)});
    tracker.Update({Seen("B222BB22", 0.9f, 905, 310), Seen("A111AA11", 0.9f, 104, 312)});
    auto live = tracker.Live();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].fullText, "A111AA11");
    EXPECT_EQ(live[0].plates.size(), 2u);
    EXPECT_EQ(live[1].plates.size(), 2u);
    // Across the picture in one frame is not the same plate.
    tracker.Update({Seen("A111AA11", 0.9f, 600, 700)});
    EXPECT_EQ(tracker.Live().size(), 3u);
}

TEST(PlateTracker, FinalizeAndResetEmptyTheTracker)
{
    PlateTracker tracker;
    for (int f = 0; f < 3; ++f)
        tracker.Update({Seen("A111AA11", 0.9f, 100, 300 + f), Seen("B222BB22", 0.9f, 900, 300 + f)});
    const auto done = tracker.FinishAll();
    EXPECT_EQ(done.size(), 2u);
    EXPECT_TRUE(tracker.Live().empty());
    EXPECT_TRUE(tracker.FinishAll().empty());

    for (int f = 0; f < 3; ++f)
        tracker.Update({Seen("A111AA11", 0.9f, 100, 300 + f)});
    tracker.Reset();
    EXPECT_TRUE(tracker.Live().empty());
    EXPECT_TRUE(tracker.Current().empty());
    // Ids go on after a reset: a new track never takes an old id.
    for (int f = 0; f < 3; ++f)
        tracker.Update({Seen("A111AA11", 0.9f, 100, 300 + f)});
    EXPECT_EQ(tracker.Live()[0].trackId, 4);
}

TEST(PlateTracker, MemoryPerTrackIsBounded)
{
    TrackerSettings settings;
    settings.maxPlatesPerTrack = 10;
    PlateTracker tracker(settings);
    for (int f = 0; f < 200; ++f)
        tracker.Update({Seen("T" + std::to_string(f), 0.5f, 300, 300 + (f % 3), 120, static_cast<uint64_t>(f))});
    const auto live = tracker.Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].plates.size(), 10u);
    EXPECT_EQ(live[0].plates.front().frameLabel, 0u); // the first sighting stays
    EXPECT_EQ(live[0].plates.back().frameLabel, 199u);
}

// A plate read on frames [0, frames) moving towards the camera with perspective: it grows
// by 3% a frame and its picture speed by 6%; frames in hidden give no reading.
std::vector<std::vector<PlateObservation>> Approaching(const std::string& text, int frames, int hiddenFrom,
                                                       int hiddenTo)
{
    std::vector<std::vector<PlateObservation>> sequence;
    double y = 40, vy = 6, width = 60;
    for (int f = 0; f < frames; ++f) {
        if (f >= hiddenFrom && f < hiddenTo)
            sequence.push_back({});
        else
            sequence.push_back({Seen(text, 0.9f, 400 - static_cast<int>(width / 2), static_cast<int>(y),
                                     static_cast<int>(width), 1000 + 40 * static_cast<uint64_t>(f))});
        y += vy;
        vy *= 1.06;
        width *= 1.03;
    }
    return sequence;
}

TEST(PlateTracker, StrayReadingsNeverBecomeTracks)
{
    PlateTracker tracker;
    // Two readings of a mark, then nothing: no live track, nothing finished, ever.
    EXPECT_TRUE(tracker.Update({Seen("IMII4", 0.9f, 600, 500, 40)}).empty());
    EXPECT_TRUE(tracker.Update({Seen("IMII4", 0.9f, 600, 502, 40)}).empty());
    EXPECT_TRUE(tracker.Live().empty());
    EXPECT_EQ(tracker.Current().size(), 1u); // the readings themselves are still told
    for (int f = 0; f < 40; ++f) {
        EXPECT_TRUE(tracker.Update({}).empty());
        EXPECT_TRUE(tracker.Live().empty());
    }
    EXPECT_TRUE(tracker.FinishAll().empty());
}

TEST(PlateTracker, ReliabilityGrowsWithAgreeingReadings)
{
    // Reliability of the live track after each reading of one text at 0.8.
    PlateTracker tracker;
    std::vector<float> reliability;
    for (int f = 0; f < 10; ++f) {
        tracker.Update({Seen("X777XX77", 0.8f, 300, 400 - f * 10)});
        if (f >= 2)
            reliability.push_back(tracker.Live().at(0).reliability);
    }
    // A young track stays below a lone reading; a long agreement rises above it.
    EXPECT_LT(reliability.front(), 0.7f);
    EXPECT_GT(reliability.back(), 0.9f);
    EXPECT_TRUE(std::is_sorted(reliability.begin(), reliability.end()));

    // A lone sure misreading at the end does not outweigh the agreement.
    tracker.Update({Seen("X777XX71", 0.95f, 300, 300)});
    const auto live = tracker.Live();
    EXPECT_EQ(live[0].fullText, "X777XX77");
    EXPECT_GT(live[0].reliability, 0.8f);
}

TEST(PlateTracker, ReliabilityTable)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, float>> readings;
        float low, high;
    };
    const std::vector<Case> cases = {
        {"three sure readings", {{"AB1234", 1}, {"AB1234", 1}, {"AB1234", 1}}, 0.5f, 0.7f},
        {"eight sure readings", std::vector<std::pair<const char*, float>>(8, {"AB1234", 1.f}), 0.99f, 1.f},
        {"eight unsure readings", std::vector<std::pair<const char*, float>>(8, {"AB1234", 0.3f}), 0.7f, 0.8f},
        {"every reading different",
         {{"AB1234", 0.9f}, {"XY9876", 0.9f}, {"QQ5555", 0.9f}, {"ZZ0000", 0.9f}, {"KK1111", 0.9f}},
         0.1f,
         0.25f},
        {"half and half",
         {{"AB1234", 0.9f}, {"AB1284", 0.9f}, {"AB1234", 0.9f}, {"AB1284", 0.9f}, {"AB1234", 0.9f}, {"AB1284", 0.9f}},
         0.4f,
         0.6f},
    };
    for (const auto& c : cases) {
        PlateTracker tracker;
        int f = 0;
        for (const auto& [text, reliability] : c.readings)
            tracker.Update({Seen(text, reliability, 300, 300 + 5 * f++)});
        const auto live = tracker.Live();
        ASSERT_EQ(live.size(), 1u) << c.name;
        EXPECT_GE(live[0].reliability, c.low) << c.name;
        EXPECT_LE(live[0].reliability, c.high) << c.name;
    }
}

TEST(PlateTracker, PerspectiveMotionIsFollowedAcrossShortGaps)
{
    PlateTracker tracker;
    // Missing on frames 12 to 15: too far for a constant-speed guess.
    for (const auto& frame : Approaching("WX4521", 30, 12, 16))
        EXPECT_TRUE(tracker.Update(frame).empty());
    const auto live = tracker.Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].plates.size(), 26u);
}

TEST(PlateTracker, HiddenPlateIsTakenUpAgainByItsText)
{
    // Behind a post for 20 frames in the middle of the picture (a stray reading further
    // down shows that the picture reaches beyond it).
    auto sequence = Approaching("WX4521", 45, 12, 32);
    sequence[0].push_back(Seen("J1", 0.1f, 900, 680, 60));
    PlateTracker tracker;
    std::vector<TrackResult> finished;
    for (const auto& frame : sequence) {
        auto done = tracker.Update(frame);
        finished.insert(finished.end(), done.begin(), done.end());
    }
    auto done = tracker.FinishAll();
    finished.insert(finished.end(), done.begin(), done.end());
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].plates.size(), 25u);
    EXPECT_EQ(finished[0].vehicleDirection, VehicleDirection::Incoming);

    // Another text where the hidden plate comes out is another plate.
    PlateTracker other;
    std::vector<std::string> texts;
    auto note = [&](const std::vector<TrackResult>& done) {
        for (const auto& track : done)
            texts.push_back(track.plates.back().text);
    };
    for (int f = 0; f < 45; ++f) {
        auto frame = sequence[static_cast<std::size_t>(f)];
        if (f >= 32)
            frame[0].plate.text = "KL0099";
        note(other.Update(frame));
    }
    note(other.FinishAll());
    EXPECT_EQ(texts, (std::vector<std::string>{"WX4521", "KL0099"}));
}

TEST(PlateTracker, HiddenPlateWithoutASettledTextIsKnownByAnyOfItsRepeatedReadings)
{
    // The reader never agrees with itself (no text has half the weight), then the plate
    // hides and comes out read as its second text with one more mark.
    auto sequence = Approaching("VIJU8799", 40, 7, 24);
    sequence[0].push_back(Seen("J1", 0.1f, 900, 680, 60));
    for (int f : {1, 3})
        sequence[static_cast<std::size_t>(f)][0].plate.text = "VLFU8799";
    sequence[5][0].plate.text = "VIFU6799";
    sequence[6][0].plate.text = "VLJU8790";
    for (std::size_t f = 24; f < sequence.size(); ++f)
        sequence[f][0].plate.text = "JVLFU8799";
    PlateTracker tracker;
    std::size_t finished = 0;
    for (const auto& frame : sequence)
        finished += tracker.Update(frame).size();
    finished += tracker.FinishAll().size();
    EXPECT_EQ(finished, 1u);
}

TEST(PlateTracker, PlateLeavingThePictureIsNotWaitedFor)
{
    for (const bool sized : {false, true}) {
        PlateTracker tracker;
        if (sized)
            tracker.SetPictureSize(1280, 720);
        // Without the size, a second plate lower down shows how far the picture reaches.
        for (int f = 0; f < 6; ++f)
            tracker.Update({Seen("AB1234", 0.9f, 300, 60 - 12 * f), Seen("CD5678", 0.9f, 900, 600)});
        // AB1234 is predicted above the top edge; CD5678 stays put, hidden mid-picture.
        std::vector<int32_t> ended;
        int endedAfter = 0;
        for (int f = 1; f <= 6; ++f)
            for (const auto& done : tracker.Update({})) {
                ended.push_back(done.trackId);
                endedAfter = f;
            }
        EXPECT_EQ(ended, std::vector<int32_t>{1}) << sized;
        EXPECT_EQ(tracker.Live().size(), 1u) << sized;
        // With the size known, a plate whose centre is predicted out of the picture is
        // finished at once, so a recording that ends soon after still gets its report.
        if (sized)
            EXPECT_EQ(endedAfter, 1);
        else
            EXPECT_GT(endedAfter, 2);
    }
}

TEST(PlateTracker, FinishedTrackEndsWithItsLastReadingOfItsText)
{
    TrackerSettings settings;
    settings.maxHiddenFrames = 0;
    PlateTracker tracker(settings);
    for (int f = 0; f < 6; ++f)
        tracker.Update({Seen("AB1234", 0.9f, 300, 300 + 10 * f, 120, static_cast<uint64_t>(f))});
    // The plate runs into the picture's edge: cut readings.
    tracker.Update({Seen("K1T11", 0.05f, 300, 360, 120, 6)});
    tracker.Update({Seen("AB12", 0.3f, 300, 370, 120, 7)});
    EXPECT_EQ(tracker.Live()[0].plates.size(), 8u);
    const auto done = tracker.FinishAll();
    ASSERT_EQ(done.size(), 1u);
    ASSERT_EQ(done[0].plates.size(), 6u);
    EXPECT_EQ(done[0].plates.back().text, "AB1234");
    EXPECT_EQ(done[0].plates.back().frameLabel, 5u);
}

} // namespace

namespace {

// A plate coming closer along one lane: its picture speed and width grow every frame.
struct Lane {
    double x = 400, y = 40, vy = 4, width = 50;
    double speedGrowth = 1.03, widthGrowth = 1.015;

    Rect At(int frame) const
    {
        double cy = y, v = vy, w = width;
        for (int f = 0; f < frame; ++f) {
            cy += v;
            v *= speedGrowth;
            w *= widthGrowth;
        }
        return {static_cast<int>(x - w / 2), static_cast<int>(cy), static_cast<int>(w), static_cast<int>(w / 4)};
    }
};

PlateObservation SeenAt(const std::string& text, float reliability, const Rect& r, int frame)
{
    return Seen(text, reliability, r.x, r.y, r.width, 1000 + 40 * static_cast<uint64_t>(frame));
}

struct Outcome {
    std::vector<TrackResult> finished;
    std::vector<std::string> liveTexts; // consensus of every live track on the last frame
    std::size_t mostLive = 0;           // the most live tracks on any one frame
};

Outcome Track(const std::vector<std::vector<PlateObservation>>& frames)
{
    PlateTracker tracker;
    Outcome outcome;
    for (const auto& frame : frames) {
        auto done = tracker.Update(frame);
        outcome.finished.insert(outcome.finished.end(), done.begin(), done.end());
        outcome.mostLive = std::max(outcome.mostLive, tracker.Live().size());
    }
    for (const auto& live : tracker.Live())
        outcome.liveTexts.push_back(live.fullText);
    auto done = tracker.FinishAll();
    outcome.finished.insert(outcome.finished.end(), done.begin(), done.end());
    return outcome;
}

// What a post leaves of a plate behind it: marks the reader hardly believes, along the
// plate's path, close to where the plate comes out.
void AddPostMarks(std::vector<std::vector<PlateObservation>>& frames, const Lane& lane, int from, int to)
{
    const char* marks[] = {"EII121", "EIK93", "IIJ2", "EEEI3", "UII5"};
    for (int f = from; f < to; ++f)
        frames[static_cast<std::size_t>(f)].push_back(SeenAt(marks[f % 5], f % 2 ? 0.0f : 0.02f, lane.At(f), f));
}

TEST(PlateTrackerHiding, LongHiddenPlateMovingAndGrowingComesBackToItsTrack)
{
    // Behind the post from frame 15 to 40: it moves from y 114 to y 355 and grows from 62
    // to 92 pixels wide, and the post's marks form a would-be track right where it
    // comes out.
    const Lane lane;
    std::vector<std::vector<PlateObservation>> frames(52);
    frames[0].push_back(Seen("J1", 0.1f, 900, 680, 60)); // the picture reaches down there
    for (int f = 0; f < 52; ++f)
        if (f < 15 || f >= 41)
            frames[static_cast<std::size_t>(f)].push_back(SeenAt("CBL2V24", 0.95f, lane.At(f), f));
    AddPostMarks(frames, lane, 30, 39);

    const Outcome outcome = Track(frames);
    ASSERT_EQ(outcome.finished.size(), 1u) << "the marks or the split plate made a track of their own";
    const auto& track = outcome.finished[0];
    EXPECT_EQ(track.plates.size(), 26u);
    EXPECT_TRUE(std::all_of(track.plates.begin(), track.plates.end(),
                            [](const PlateResult& p) { return p.text == "CBL2V24"; }));
    EXPECT_EQ(track.plates.front().frameLabel, 1000u);
    EXPECT_EQ(track.plates.back().frameLabel, 1000u + 40 * 51);
    EXPECT_EQ(track.vehicleDirection, VehicleDirection::Incoming);
}

TEST(PlateTrackerHiding, PlateReadInPartBeforeThePostIsToldWholeAfterIt)
{
    // Coming into the picture with its left part behind the post, read surely in part four
    // times; then wholly behind it, and out whole further along: one plate, told whole.
    const Lane lane;
    std::vector<std::vector<PlateObservation>> frames(24);
    frames[0].push_back(Seen("J1", 0.1f, 900, 680, 60)); // the picture reaches down there
    for (int f = 0; f < 24; ++f) {
        Rect box = lane.At(f);
        if (f < 4) {
            box.x += box.width * 3 / 8;
            box.width -= box.width * 3 / 8;
            frames[static_cast<std::size_t>(f)].push_back(SeenAt("HG167", 0.99f, box, f));
        } else if (f >= 10) {
            frames[static_cast<std::size_t>(f)].push_back(SeenAt("LYFHG167", 0.99f, box, f));
        }
    }
    const Outcome outcome = Track(frames);
    ASSERT_EQ(outcome.finished.size(), 1u);
    EXPECT_EQ(outcome.finished[0].plates.back().text, "LYFHG167");
    EXPECT_EQ(outcome.finished[0].plates.size(), 18u);
}

TEST(PlateTrackerHiding, OneLetterMisreadAroundTheHidingJoinsAndTheMajorityTextIsTold)
{
    // Read right 14 times, then once wrong just before the post, hidden 12 frames, out
    // again read wrong twice, then right, and wrong once more on the last frame.
    const Lane lane;
    std::vector<std::vector<PlateObservation>> frames(36);
    frames[0].push_back(Seen("J1", 0.1f, 900, 680, 60));
    auto read = [&](int f, const char* text) {
        frames[static_cast<std::size_t>(f)].push_back(SeenAt(text, 0.97f, lane.At(f), f));
    };
    for (int f = 0; f < 14; ++f)
        read(f, "XSC0D02");
    read(14, "KSC0D02");
    read(27, "KSC0D02");
    read(28, "KSC0D02");
    for (int f = 29; f < 35; ++f)
        read(f, "XSC0D02");
    read(35, "KSC0D02");
    AddPostMarks(frames, lane, 20, 26);

    const Outcome outcome = Track(frames);
    EXPECT_EQ(outcome.liveTexts, std::vector<std::string>{"XSC0D02"});
    ASSERT_EQ(outcome.finished.size(), 1u);
    const auto& track = outcome.finished[0];
    EXPECT_EQ(track.plates.front().frameLabel, 1000u);
    // The report is made of the last reading: it must carry the track's text.
    EXPECT_EQ(track.plates.back().text, "XSC0D02");
    EXPECT_EQ(track.plates.back().frameLabel, 1000u + 40 * 34);
    EXPECT_GT(track.reliability, 0.5f);
}

TEST(PlateTrackerHiding, PlateComingOutFromBehindAPostReadInPartFirstRejoinsItsTrack)
{
    // Read surely, hidden, then out again far from where it was expected (the vehicle changed
    // lanes behind the post) and misread in part before its whole text shows: one track.
    PlateTracker tracker;
    tracker.SetPictureSize(1280, 720);
    std::vector<TrackResult> finished;
    const auto feed = [&](std::vector<PlateObservation> frame) {
        for (auto& t : tracker.Update(std::move(frame)))
            finished.push_back(std::move(t));
    };
    uint64_t label = 1000;
    for (int f = 0; f < 8; ++f, label += 40)
        feed({Seen("AB1234", 0.9f, 400, 100 + 10 * f, 100, label)});
    for (int f = 0; f < 10; ++f, label += 40)
        feed({});
    for (int f = 0; f < 6; ++f, label += 40)
        feed({Seen(f < 3 ? "AB19" : "AB1234", f < 3 ? 0.6f : 0.9f, 700, 300 + 10 * f, 100, label)});
    const auto live = tracker.Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].trackId, 1);
    EXPECT_EQ(live[0].fullText, "AB1234");
    for (int f = 0; f < 60; ++f, label += 40)
        feed({});
    for (auto& t : tracker.FinishAll())
        finished.push_back(std::move(t));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].plates.size(), 14u);
    EXPECT_EQ(finished[0].plates.front().frameLabel, 1000u);
}

TEST(PlateTrackerHiding, PlateBackFurtherAlongReadACharacterApartOrInPartIsNotToldTwice)
{
    // Read surely, hidden (shorter than it is waited for, or longer), then out again in
    // another lane and read a character apart or in part (a character of the part misread,
    // or its middle behind a post), surely or hardly believed: the same vehicle when it
    // comes out further along its way, a follower with a like plate when from behind.
    struct Case {
        int hiddenFrames;
        const char* again;
        int againY;
        std::size_t reports;
        float reliability = 0.9f;
        const char* odd = nullptr; // what odd frames read instead, if not the same
    };
    for (const Case& c :
         {Case{10, "AB1284", 300, 1}, Case{10, "B1234", 300, 1}, Case{40, "AB1284", 300, 1}, Case{40, "B1234", 300, 1},
          Case{10, "AB1284", 20, 2}, Case{40, "AB1284", 20, 2}, Case{10, "KX7755", 300, 2},
          Case{10, "AB1284", 300, 1, 0.15f, "A81284"}, Case{10, "AB1284", 20, 2, 0.15f, "A81284"},
          Case{10, "B1204", 300, 1}, Case{40, "B1204", 300, 1}, Case{40, "B1204", 20, 2}, Case{10, "AB34", 300, 1},
          Case{40, "AB34", 300, 1}, Case{40, "AB34", 20, 2}}) {
        PlateTracker tracker;
        tracker.SetPictureSize(1280, 720);
        std::size_t reports = 0;
        const auto feed = [&](std::vector<PlateObservation> frame) {
            reports += tracker.Update(std::move(frame)).size();
        };
        uint64_t label = 1000;
        for (int f = 0; f < 8; ++f, label += 40)
            feed({Seen("AB1234", 0.9f, 400, 100 + 10 * f, 100, label)});
        for (int f = 0; f < c.hiddenFrames; ++f, label += 40)
            feed({});
        for (int f = 0; f < 6; ++f, label += 40)
            feed({Seen(f % 2 && c.odd ? c.odd : c.again, c.reliability, 700, c.againY + 10 * f, 100, label)});
        for (int f = 0; f < 60; ++f, label += 40)
            feed({});
        reports += tracker.FinishAll().size();
        EXPECT_EQ(reports, c.reports) << c.again << " at y " << c.againY << " after " << c.hiddenFrames
                                      << " hidden frames, read at " << c.reliability;
    }
}

TEST(PlateTrackerHiding, PartOfAPlateFollowedBesideItsTrackIsNotToldApart)
{
    // Passing a post, the plate's box and a box of its part are both read for a few frames:
    // the part's track is the plate's, and no target of its own. So is a second box that
    // reads the whole text; it ends first and must not make the plate's own track look like
    // one told before. A plate in the next lane whose text is like that part is another
    // vehicle.
    struct Case {
        const char* name;
        double offset;  // the second box from the plate's, in plate widths
        bool wholeText; // the second box reads the plate's whole text
        std::size_t reports;
    };
    for (const Case& c : {Case{"part of the plate", -0.25, false, 1}, Case{"second box of the plate", -0.25, true, 1},
                          Case{"plate in the next lane", 1.6, false, 2}}) {
        const Lane lane;
        std::vector<std::vector<PlateObservation>> frames(30);
        const char* parts[] = {"XPA3", "XPA3B", "XPA3B6", "XPA3B6", "XPA3B6"};
        for (int f = 0; f < 30; ++f) {
            auto& frame = frames[static_cast<std::size_t>(f)];
            const Rect box = lane.At(f);
            frame.push_back(SeenAt("XPA3B68", 0.95f, box, f));
            if (f >= 10 && f < 15) {
                Rect second = box;
                second.x += static_cast<int>(c.offset * box.width);
                second.width = box.width * 2 / 3;
                frame.push_back(SeenAt(c.wholeText ? "XPA3B68" : parts[f - 10], 0.95f, second, f));
            }
        }
        const Outcome outcome = Track(frames);
        EXPECT_EQ(outcome.finished.size(), c.reports) << c.name;
        EXPECT_EQ(outcome.mostLive, c.reports) << c.name;
    }
}

TEST(PlateTracker, PlateCloseToTheCameraMovingWidthsAFrameIsOneTrack)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, float>> readings; // one a frame
    };
    const std::vector<Case> cases = {
        {"read alike each frame", {{"4VWF686", 0.9f}, {"4VWF686", 0.9f}, {"4VWF686", 0.9f}, {"4VWF686", 0.9f}}},
        {"a sure part first",
         {{"4VWF", 0.87f}, {"4VWF6", 0.93f}, {"4VWF686", 0.49f}, {"4VWF686", 0.34f}, {"4VWF686", 0.21f}}},
    };
    Lane lane; // about one and a half widths down the picture a frame
    lane.vy = 75;
    lane.speedGrowth = 1.0;
    lane.width = 50;
    lane.widthGrowth = 1.08;
    for (const auto& c : cases) {
        std::vector<std::vector<PlateObservation>> frames;
        for (std::size_t f = 0; f < c.readings.size(); ++f) {
            const int frame = static_cast<int>(f);
            frames.push_back({SeenAt(c.readings[f].first, c.readings[f].second, lane.At(frame), frame)});
        }
        const Outcome outcome = Track(frames);
        ASSERT_EQ(outcome.finished.size(), 1u) << c.name;
        EXPECT_EQ(outcome.finished[0].plates.back().text, "4VWF686") << c.name;
        EXPECT_EQ(outcome.finished[0].plates.size(), c.readings.size()) << c.name;
    }
}

TEST(PlateTrackerHiding, NeighboursWithSimilarTextsStayApart)
{
    struct Case {
        const char* name;
        Lane second;
        int secondFrom; // first frame of the second vehicle
    };
    Lane behind; // the next vehicle in the same lane, seen where the first one hid
    behind.vy = 10;
    Lane first = behind;
    Lane beside = first; // the next lane, side by side
    beside.x = first.x + 1.6 * first.width;
    const std::vector<Case> cases = {
        {"follower where the first one hid", behind, 23},
        {"side by side", beside, 0},
    };
    for (const auto& c : cases) {
        // The first plate is read for 12 frames and hidden from then on; in the side by
        // side case it stays in view, and each plate is read once as the other's text.
        const bool sideBySide = c.secondFrom == 0;
        std::vector<std::vector<PlateObservation>> frames(36);
        frames[0].push_back(Seen("J1", 0.1f, 900, 680, 60));
        for (int f = 0; f < 36; ++f) {
            auto& frame = frames[static_cast<std::size_t>(f)];
            if (f < 12 || sideBySide)
                frame.push_back(SeenAt(f == 8 ? "AB1284" : "AB1234", 0.95f, first.At(f), f));
            if (f >= c.secondFrom)
                frame.push_back(
                    SeenAt(f == c.secondFrom + 9 ? "AB1234" : "AB1284", 0.95f, c.second.At(f - c.secondFrom), f));
        }
        const Outcome outcome = Track(frames);
        std::vector<std::string> last;
        for (const auto& track : outcome.finished)
            last.push_back(track.plates.back().text);
        std::sort(last.begin(), last.end());
        EXPECT_EQ(last, (std::vector<std::string>{"AB1234", "AB1284"})) << c.name;
        for (const auto& track : outcome.finished) {
            const auto& text = track.plates.back().text;
            const auto own = std::count_if(track.plates.begin(), track.plates.end(),
                                           [&](const PlateResult& p) { return p.text == text; });
            EXPECT_GE(own, static_cast<long>(track.plates.size()) - 1) << c.name << ": " << text;
        }
    }
}

} // namespace

namespace {

TEST(PlateTrackerEnding, FinishedTrackEndsOnItsLastSureReadingOfItsText)
{
    // The report of a finished track is made of its last reading: it must carry the
    // track's text, and be sure when any such reading was.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, float>> readings;
        uint64_t lastLabel;
    };
    const std::vector<Case> cases = {
        {"faint at the edge",
         {{"FU2203", 0.9f}, {"FU2203", 1.f}, {"FU2203", 0.9f}, {"FU2203", 0.25f}, {"FU2203", 0.2f}},
         2},
        {"misread at the end", {{"FU2203", 0.9f}, {"FU2203", 0.9f}, {"FU2203", 0.9f}, {"FU22O3", 0.95f}}, 2},
        {"never sure", {{"FU2203", 0.3f}, {"FU2203", 0.3f}, {"FU2203", 0.3f}, {"FU22", 0.3f}}, 2},
        {"sure to the end", {{"FU2203", 0.3f}, {"FU2203", 0.3f}, {"FU2203", 0.9f}, {"FU2203", 0.6f}}, 3},
    };
    for (const auto& c : cases) {
        PlateTracker tracker;
        uint64_t label = 0;
        for (const auto& [text, reliability] : c.readings) {
            tracker.Update({Seen(text, reliability, 300, 300 - 10 * static_cast<int>(label), 120, label)});
            ++label;
        }
        const auto done = tracker.FinishAll();
        ASSERT_EQ(done.size(), 1u) << c.name;
        EXPECT_EQ(done[0].plates.back().text, "FU2203") << c.name;
        EXPECT_EQ(done[0].plates.back().frameLabel, c.lastLabel) << c.name;
        EXPECT_EQ(done[0].plates.front().frameLabel, 0u) << c.name;
    }
}

} // namespace

namespace {

TEST(PlateTrackerHiding, FirstPlateOfTheVideoIsWaitedForWhenThePictureSizeIsKnown)
{
    // Nothing has been read below the first plate yet when it hides: only the picture's
    // size tells that its path stays inside the picture.
    const auto sequence = Approaching("WX4521", 45, 12, 32);
    for (const bool sized : {false, true}) {
        PlateTracker tracker;
        if (sized)
            tracker.SetPictureSize(1280, 720);
        std::vector<TrackResult> finished;
        for (const auto& frame : sequence)
            for (auto& t : tracker.Update(frame))
                finished.push_back(std::move(t));
        for (auto& t : tracker.FinishAll())
            finished.push_back(std::move(t));
        // Not waited for, it ends when it hides, and coming back it is not told again.
        ASSERT_EQ(finished.size(), 1u) << (sized ? "size known" : "size unknown");
        EXPECT_EQ(finished[0].plates.size(), sized ? 25u : 12u) << (sized ? "size known" : "size unknown");
    }
}

} // namespace

namespace {

// One frame of a stream: its time first, then its readings.
std::vector<TrackResult> FrameAt(PlateTracker& tracker, uint64_t ms, std::vector<PlateObservation> seen)
{
    tracker.SetFrameTime(ms * 1000);
    return tracker.Update(std::move(seen));
}

TEST(PlateTrackerSlowStreams, EachSurelyReadSnapshotIsReportedOnceWhenTheNextComes)
{
    PlateTracker tracker;
    // Pictures half a second apart, a different car in each, their plates where the last
    // one's was; an unsure flicker in the third.
    const uint64_t t = 1000;
    // The first picture cannot tell a slow stream from video: its sure plate is shown, so
    // a host that stops here still has it.
    EXPECT_TRUE(FrameAt(tracker, t, {Seen("A123BC77", 0.9f, 500, 300, 120, t)}).empty());
    ASSERT_EQ(tracker.Live().size(), 1u);
    auto finished = FrameAt(tracker, t + 500, {Seen("K777KK99", 0.8f, 520, 310, 120, t + 500)});
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].plates.size(), 1u);
    EXPECT_EQ(finished[0].plates[0].text, "A123BC77");
    EXPECT_GT(finished[0].reliability, 0.8f);
    EXPECT_EQ(finished[0].plateCountry, PlateCountry::Russia);

    finished = FrameAt(tracker, t + 1000, {Seen("M5XSX", 0.2f, 40, 40, 120, t + 1000)});
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].plates[0].text, "K777KK99");
    finished = FrameAt(tracker, t + 1500, {});
    EXPECT_TRUE(finished.empty()) << "an unsure reading seen once is no plate";
    EXPECT_TRUE(tracker.FinishAll().empty());
}

TEST(PlateTrackerSlowStreams, PlateMovingFarBetweenFramesAndMissedOnceIsOneTrack)
{
    PlateTracker tracker;
    const uint64_t t = 5000;
    // Towards the camera at 2 frames a second: far jumps, one frame without a reading.
    std::vector<TrackResult> finished;
    const int ys[] = {100, 350, -1, 800};
    for (int f = 0; f < 4; ++f) {
        std::vector<PlateObservation> seen;
        if (ys[f] >= 0)
            seen.push_back(Seen("A123BC77", 0.7f, 600, ys[f], 100 + 30 * f, t + 500 * f));
        auto done = FrameAt(tracker, t + 500 * f, seen);
        finished.insert(finished.end(), done.begin(), done.end());
    }
    EXPECT_TRUE(finished.empty());
    for (int f = 4; f < 6; ++f) {
        auto done = FrameAt(tracker, t + 500 * f, {});
        finished.insert(finished.end(), done.begin(), done.end());
    }
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].plates.size(), 3u);
    EXPECT_EQ(finished[0].vehicleDirection, VehicleDirection::Incoming);
}

TEST(PlateTrackerSlowStreams, PlateReadAgainSoonAfterItsTrackEndedIsNotReportedTwice)
{
    // Read once surely, lost behind a post for a frame (its track ends and is reported),
    // then read again, in full or in part; or read in part, with a character misread or
    // past the first reading's cut or with a doubled character read once, in the very frame
    // the track ends. A plate seen again much later is a new visit, and so is another car
    // of the same series.
    struct Case {
        const char* first;
        const char* again;
        uint64_t gapMs;
        std::size_t reports;
    };
    for (const Case& c :
         {Case{"A123BC77", "A123BC77", 1000, 1}, Case{"A123BC77", "A123BC7", 1000, 1},
          Case{"A123BC77", "A128BC77", 1000, 1}, Case{"A123BC77", "K777KK99", 1000, 2},
          Case{"A123BC77", "A123BC77", 60000, 2}, Case{"A123BC77", "B23BC77", 0, 1}, Case{"123BC77", "A123BC", 0, 1},
          Case{"A123BC77", "K777BC77", 0, 2}, Case{"A123BC77", "B23BC77", 60000, 2}, Case{"9MNN533", "9MN53", 0, 1},
          Case{"9MNN533", "9MN77", 0, 2}}) {
        PlateTracker tracker;
        const uint64_t t = 2000;
        std::size_t reports = FrameAt(tracker, t, {Seen(c.first, 0.9f, 500, 100, 100, t)}).size();
        if (c.gapMs > 0)
            reports += FrameAt(tracker, t + 500, {}).size();
        const uint64_t back = t + 500 + c.gapMs;
        reports += FrameAt(tracker, back, {Seen(c.again, 0.9f, 520, 600, 160, back)}).size();
        reports += FrameAt(tracker, back + 500, {}).size();
        reports += tracker.FinishAll().size();
        EXPECT_EQ(reports, c.reports) << c.again << " after " << c.first << " and " << c.gapMs << " ms";
    }
}

TEST(PlateTrackerSlowStreams, SurePartOfAPlateReadOnceIsNoPlate)
{
    PlateTracker tracker;
    FrameAt(tracker, 1000, {});
    EXPECT_TRUE(FrameAt(tracker, 1500, {Seen("PKB", 0.9f, 500, 300, 60, 1500)}).empty());
    EXPECT_TRUE(FrameAt(tracker, 2000, {}).empty()) << "three characters are a plate's part";
    EXPECT_TRUE(tracker.FinishAll().empty());
}

TEST(PlateTrackerSlowStreams, TwoUnsureReadingsOfOneTextMakeAPlate)
{
    // Neither reading is sure alone; the same text read twice is, and is reported as sure
    // as the plug-in's default quality asks; so is the text and a part of it (the rest behind
    // a post), or its look-alike twin that only a looser format takes ("8DBG4B8": B for 8);
    // two texts that differ are not, nor the text and a part too short to be a plate's.
    struct Case {
        const char* second;
        float reliability;
        int secondFree; // free positions of the format the second reading fits
        bool shown;
    };
    for (const Case& c :
         {Case{"8DBG488", 0.32f, 0, true}, Case{"8DBG480", 0.32f, 0, false}, Case{"8DBG488", 0.02f, 0, false},
          Case{"DBG488", 0.32f, 0, true}, Case{"488", 0.32f, 0, false}, Case{"8DBG4B8", 0.32f, 7, true}}) {
        PlateTracker tracker;
        FrameAt(tracker, 1000, {});
        FrameAt(tracker, 1500, {Seen("8DBG488", 0.47f, 500, 100, 60, 1500)});
        auto second = Seen(c.second, c.reliability, 520, 400, 90, 2000);
        second.freePositions = c.secondFree;
        FrameAt(tracker, 2000, {second});
        const auto live = tracker.Live();
        ASSERT_EQ(live.size(), c.shown ? 1u : 0u) << c.second << " " << c.reliability;
        if (c.shown) {
            EXPECT_EQ(live[0].fullText, "8DBG488") << c.second;
        }
        auto finished = FrameAt(tracker, 2500, {});
        const auto rest = tracker.FinishAll();
        finished.insert(finished.end(), rest.begin(), rest.end());
        ASSERT_EQ(finished.size(), c.shown ? 1u : 0u) << c.second << " " << c.reliability;
        if (c.shown) {
            EXPECT_EQ(finished[0].plates.size(), 2u);
            EXPECT_GE(finished[0].reliability, 0.5f);
        }
    }
}

TEST(PlateTrackerSlowStreams, LonePictureIsReportedWhenTheHostStops)
{
    PlateTracker tracker;
    EXPECT_TRUE(FrameAt(tracker, 1000, {Seen("A123BC77", 0.9f, 500, 300, 120, 1000)}).empty());
    const auto finished = tracker.FinishAll();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].plates[0].text, "A123BC77");
    EXPECT_GT(finished[0].reliability, 0.8f);
}

TEST(PlateTrackerSlowStreams, VideoStillNeedsSeveralReadings)
{
    PlateTracker tracker;
    EXPECT_TRUE(FrameAt(tracker, 1000, {Seen("K777KK99", 0.4f, 900, 300, 120, 1000)}).empty());
    EXPECT_TRUE(FrameAt(tracker, 1040, {Seen("A123BC77", 0.95f, 500, 300, 120, 1040)}).empty());
    for (uint64_t ms = 1080; ms < 1400; ms += 40)
        EXPECT_TRUE(FrameAt(tracker, ms, {}).empty()) << "a flicker in video is no plate, however sure";
    EXPECT_TRUE(tracker.Live().empty());
}

} // namespace
