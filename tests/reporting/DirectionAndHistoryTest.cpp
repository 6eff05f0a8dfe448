/*
 * Checks the two pieces of memory behind plate reporting: where a track was first seen, which
 * gives its direction, and which plate texts were reported lately, which suppresses repeats. The
 * estimator is fed rectangles per track number until the track is erased. The history is asked and
 * told separately, with times in milliseconds supplied by the caller, so the tests need no real
 * clock.
 */
#include <gtest/gtest.h>

#include "Reporting/DetectionsHistory.h"
#include "Reporting/DirectionEstimator.h"

namespace {

using LprVimora::DetectionsHistory;
using LprVimora::Direction;
using LprVimora::DirectionAlgorithm;
using LprVimora::DirectionEstimator;
using LprVimora::NormRect;

TEST(DirectionEstimator, DecidesByCoordinatesOrScale)
{
    // Members are left, top, width and height, with the top growing downwards.
    const NormRect high{0.4, 0.2, 0.10, 0.05};
    const NormRect low{0.4, 0.6, 0.10, 0.05};
    const NormRect lowBig{0.4, 0.6, 0.20, 0.10};
    const struct {
        DirectionAlgorithm algorithm;
        NormRect first, last;
        Direction expected;
    } rows[] = {
        {DirectionAlgorithm::ByCoordinates, high, low, Direction::Incoming},    // moves down: incoming
        {DirectionAlgorithm::ByCoordinates, low, high, Direction::Outgoing},    // moves up: outgoing
        {DirectionAlgorithm::ByCoordinates, high, high, Direction::Undecided},  // one rectangle only
        {DirectionAlgorithm::ByScaleChange, high, lowBig, Direction::Incoming}, // grows: incoming
        {DirectionAlgorithm::ByScaleChange, lowBig, high, Direction::Outgoing}, // shrinks: outgoing
        {DirectionAlgorithm::ByScaleChange, high, low, Direction::Undecided},   // same size, whatever the place
    };
    for (const auto& row : rows) {
        DirectionEstimator estimator(row.algorithm);
        // The first update sets the reference and the second is compared with it, so each row
        // needs both calls.
        estimator.Update(7, row.first);
        estimator.Update(7, row.last);
        EXPECT_EQ(estimator.GetDirection(7), row.expected);
    }
}

TEST(DirectionEstimator, KeepsTheFirstRectangleAndForgetsErasedTracks)
{
    DirectionEstimator estimator;
    estimator.Update(1, {0, 0.1, 0.1, 0.1});
    estimator.Update(1, {0, 0.9, 0.1, 0.1});
    // The plate has moved up from 0.9 to 0.5, yet 0.5 is still below the first 0.1. Comparing with
    // the previous rectangle instead would give Outgoing.
    estimator.Update(1, {0, 0.5, 0.1, 0.1}); // still below the first
    EXPECT_EQ(estimator.GetDirection(1), Direction::Incoming);
    // A track that was never updated is undecided, not an error.
    EXPECT_EQ(estimator.GetDirection(2), Direction::Undecided);
    estimator.Erase(1);
    EXPECT_EQ(estimator.GetDirection(1), Direction::Undecided);
    EXPECT_EQ(estimator.Size(), 0u);
}

TEST(DetectionsHistory, SuppressesInsideTheWindowOnly)
{
    DetectionsHistory history;
    history.SetWindow(10000);
    const uint64_t t0 = 1'700'000'000'000;
    // Asking does not record the text; only Remember does.
    EXPECT_FALSE(history.IsRecent("A123BC", t0));
    history.Remember("A123BC", t0);
    EXPECT_TRUE(history.IsRecent("A123BC", t0 + 1000));
    EXPECT_TRUE(history.IsRecent("A123BC", t0 + 9999));
    EXPECT_FALSE(history.IsRecent("A123BC", t0 + 10000)) << "strictly less than the window";
    EXPECT_FALSE(history.IsRecent("OTHER", t0 + 1000));
}

TEST(DetectionsHistory, PurgesAtMostOnceAMinute)
{
    DetectionsHistory history;
    history.SetWindow(1000);
    const uint64_t t0 = 1'700'000'000'000;
    // IsRecent also does the purging, so these calls matter although their results are ignored.
    history.IsRecent("X", t0); // first purge, sets the mark
    history.Remember("OLD", t0);
    // OLD is 30 seconds old and far outside the 1 second window, but it stays until a full minute
    // has passed since the last purge.
    history.IsRecent("X", t0 + 30000);
    EXPECT_EQ(history.Size(), 1u) << "no purge within a minute of the last";
    history.IsRecent("X", t0 + 60000);
    EXPECT_EQ(history.Size(), 0u);
}

} // namespace
