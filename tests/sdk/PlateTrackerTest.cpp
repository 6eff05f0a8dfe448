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
    PlateTracker tracker({/*maxMissedFrames*/ 2});
    const char* texts[] = {"A123BC77", "A123BC77", "A123BO77", "A123BC77", "A123BC77"};
    for (int f = 0; f < 5; ++f) {
        // Moving down and growing: towards the camera.
        const auto finished = tracker.Update({Seen(texts[f], 0.8f, 500, 100 + f * 40, 100 + f * 6, 1000 + f * 40)});
        EXPECT_TRUE(finished.empty());
        const auto live = tracker.Live();
        ASSERT_EQ(live.size(), 1u);
        EXPECT_EQ(live[0].trackId, 1);
        EXPECT_EQ(live[0].plates.size(), static_cast<std::size_t>(f + 1));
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
    PlateTracker tracker;
    tracker.Update({Seen("A123BC7", 0.9f, 300, 300)});
    tracker.Update({Seen("A123BC7", 0.9f, 300, 310)});
    tracker.Update({Seen("A123BC77", 0.8f, 300, 320)});
    EXPECT_EQ(tracker.Live()[0].fullText, "A123BC77");
}

TEST(PlateTracker, TwoPlatesTwoTracksAndFarJumpsStartNewOnes)
{
    PlateTracker tracker;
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
    tracker.Update({Seen("A111AA11", 0.9f, 100, 300), Seen("B222BB22", 0.9f, 900, 300)});
    const auto done = tracker.FinishAll();
    EXPECT_EQ(done.size(), 2u);
    EXPECT_TRUE(tracker.Live().empty());
    EXPECT_TRUE(tracker.FinishAll().empty());

    tracker.Update({Seen("A111AA11", 0.9f, 100, 300)});
    tracker.Reset();
    EXPECT_TRUE(tracker.Live().empty());
    EXPECT_TRUE(tracker.Current().empty());
    // Ids go on after a reset: a new track never takes an old id.
    tracker.Update({Seen("A111AA11", 0.9f, 100, 300)});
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

} // namespace
