/*
 * Checks how the engine turns a detector's calibration area into a velocity estimator, and when it
 * leaves the estimator out. The fixture tests make a config, construct the engine and then call
 * SetUpSpeed, since construction alone creates no estimator. Results are read from the pipeline,
 * the scripted SDK's record of inits and the log. Area points are fractions of the frame, while
 * the SDK receives pixels in a fixed corner order.
 */
#include <gtest/gtest.h>

#include "Config/SpeedCalibration.h"
#include "EngineTestSupport.h"

namespace EngineTests {
namespace {

using LprVimora::VimoraEngine;
using VimoraNumbers::PointF;

class SpeedSetupTest : public EngineTest {
protected:
    // Turns speed calculation on with fixed area sizes, so a test varies only the detector kind
    // and the points.
    std::shared_ptr<DetectorConfig> SpeedConfig(DetectorKind kind, LprVimora::PointList area)
    {
        auto config = MakeConfig(kind, kCpu);
        config->SetSpeedCalculation(true);
        config->SetSpeedCalcCalibAreaWidth(3.5f);
        config->SetSpeedCalcCalibAreaHeight(12.0f);
        config->SetSpeedCalcCalibArea(std::move(area));
        return config;
    }
};

// The size check must be fatal because the loop indexes actual by the size of expected. It ends
// only this helper, not the calling test.
void ExpectPoints(const std::vector<PointF>& actual, const std::vector<PointF>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << i;
    }
}

TEST_F(SpeedSetupTest, EstimatorGetsTheAreaCornersInImageOrderAndTheExclusionRules)
{
    // The corners come as bottom left, bottom right, top left, top right, an order whose outline
    // crosses itself. In a 1000 by 500 frame {0.1, 0.9} becomes {100, 450} and must arrive last.
    const auto config = SpeedConfig(DetectorKind::Live, {{0.1, 0.9}, {0.9, 0.9}, {0.1, 0.1}, {0.9, 0.1}});
    VimoraEngine engine(&logger, config, kFrame);
    EXPECT_EQ(engine.Pipeline().SpeedEstimator(), nullptr);
    engine.SetUpSpeed(SpeedOf(*config));
    ASSERT_NE(engine.Pipeline().SpeedEstimator(), nullptr);

    const auto inits = sdk.VelocityInits();
    ASSERT_EQ(inits.size(), 1u);
    ExpectPoints(inits[0].points, {{100, 50}, {900, 50}, {900, 450}, {100, 450}});
    EXPECT_FLOAT_EQ(inits[0].areaWidth, 3.5f);
    EXPECT_FLOAT_EQ(inits[0].areaHeight, 12.0f);
    EXPECT_EQ(inits[0].frameWidth, 1000);
    EXPECT_EQ(inits[0].frameHeight, 500);
    EXPECT_TRUE(inits[0].rules.enabled);
    EXPECT_FLOAT_EQ(inits[0].rules.minMovementPixels, 4.0f);
    EXPECT_EQ(inits[0].rules.maxSpeedMetersPerSecond, 100);
    EXPECT_EQ(inits[0].rules.maxDurationMs, 100000);
}

TEST(CalibrationAreaOrder, AnyInputOrderGivesTopLeftTopRightBottomRightBottomLeft)
{
    // A trapezoid, wider at the bottom, given in every rotation and reflection.
    const LprVimora::PointList corners = {{0.3, 0.2}, {0.7, 0.25}, {0.95, 0.8}, {0.05, 0.85}};
    // Fractions scaled by 1000 and 500: {0.7, 0.25} gives {700, 125}. No two corners share an x or
    // a y, so a mix-up cannot pass by symmetry.
    const std::vector<PointF> expected = {{300, 100}, {700, 125}, {950, 400}, {50, 425}};
    for (int start = 0; start < 4; ++start) {
        for (bool reversed : {false, true}) {
            LprVimora::PointList area;
            // Walks the corners forwards or backwards from start; using 4 - i keeps the index from
            // going negative. Start 1 reversed takes corners 1, 0, 3, 2.
            for (int i = 0; i < 4; ++i)
                area.push_back(corners[(start + (reversed ? 4 - i : i)) % 4]);
            const auto ordered = LprVimora::OrderCalibrationArea(area, 1000, 500);
            ASSERT_TRUE(ordered);
            SCOPED_TRACE(testing::Message() << start << (reversed ? " reversed" : ""));
            ExpectPoints(*ordered, expected);
        }
    }
    // Points beyond the fourth are not passed on.
    auto withExtra = corners;
    withExtra.push_back({0.5, 0.99});
    EXPECT_EQ(LprVimora::OrderCalibrationArea(withExtra, 1000, 500)->size(), 4u);
}

TEST_F(SpeedSetupTest, ArchiveDetectorsNeverGetAnEstimator)
{
    // All four corners are given, so the detector kind is what keeps the estimator away.
    const auto config = SpeedConfig(DetectorKind::Archive, {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}});
    VimoraEngine engine(&logger, config, kFrame);
    engine.SetUpSpeed(SpeedOf(*config));
    EXPECT_EQ(engine.Pipeline().SpeedEstimator(), nullptr);
    EXPECT_TRUE(sdk.VelocityInits().empty());
}

TEST_F(SpeedSetupTest, AreaOfFewerThanFourPointsSwitchesSpeedOffWithOneWarning)
{
    auto config = SpeedConfig(DetectorKind::Parking, {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}});
    VimoraEngine engine(&logger, config, kFrame);
    // Starts from a working estimator, so the loop can show that a short area removes it.
    engine.SetUpSpeed(SpeedOf(*config));
    ASSERT_NE(engine.Pipeline().SpeedEstimator(), nullptr);

    for (const auto& area : {LprVimora::PointList{}, LprVimora::PointList{{0.5, 0.5}},
                             LprVimora::PointList{{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}}}) {
        logger.Clear();
        config->SetSpeedCalcCalibArea(area);
        engine.SetUpSpeed(SpeedOf(*config));
        EXPECT_EQ(engine.Pipeline().SpeedEstimator(), nullptr) << "the old estimator is dropped";
        const auto lines = logger.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, 2);
        EXPECT_EQ(lines[0].function, "SetUpSpeed");
    }
    // The one init belongs to the four-point area; the areas of 0, 1 and 3 points never get as far
    // as the SDK.
    EXPECT_EQ(sdk.VelocityInits().size(), 1u);
    EXPECT_EQ(sdk.GetCounts().velocitiesAlive, 0);
}

TEST_F(SpeedSetupTest, EstimatorThatRefusesItsSetUpIsNotKept)
{
    // Makes the estimator's init answer false. It must then be gone altogether, not just absent
    // from the pipeline, which the count of 0 alive checks.
    sdk.SetVelocityInitAnswer(false);
    const auto config = SpeedConfig(DetectorKind::Live, {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}});
    VimoraEngine engine(&logger, config, kFrame);
    logger.Clear();
    engine.SetUpSpeed(SpeedOf(*config));
    EXPECT_EQ(engine.Pipeline().SpeedEstimator(), nullptr);
    EXPECT_EQ(sdk.GetCounts().velocitiesAlive, 0);
    ASSERT_EQ(logger.Lines().size(), 1u);
    EXPECT_EQ(logger.Lines()[0].level, 2);
}

TEST_F(SpeedSetupTest, SetUpAgainReplacesTheEstimator)
{
    auto config = SpeedConfig(DetectorKind::Live, {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}});
    VimoraEngine engine(&logger, config, kFrame);
    engine.SetUpSpeed(SpeedOf(*config));
    // A second set-up for a 2000 by 1000 frame must recompute the pixels, {0.1, 0.1} becoming
    // {200, 100}, and release the first estimator: two inits, one alive.
    engine.SetUpSpeed(SpeedOf(*config, {2000, 1000}));
    EXPECT_EQ(sdk.GetCounts().velocitiesAlive, 1);
    const auto inits = sdk.VelocityInits();
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(inits[1].frameWidth, 2000);
    ExpectPoints(inits[1].points, {{200, 100}, {1800, 100}, {1800, 900}, {200, 900}});
}

} // namespace
} // namespace EngineTests
