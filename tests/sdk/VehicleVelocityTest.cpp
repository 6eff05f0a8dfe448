#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "VimoraNumbers/VimoraNumbers.h"

using namespace VimoraNumbers;

namespace {

// A known homography from road metres to picture pixels (a camera looking down a road),
// magnified so that whole-pixel plate boxes cost little precision.
struct Camera {
    double h[9] = {400, -120, 6400, 0, -140, 6500, 0, -0.02, 1};

    PointF ToPicture(double x, double y) const
    {
        const double w = h[6] * x + h[7] * y + h[8];
        return {static_cast<float>((h[0] * x + h[1] * y + h[2]) / w),
                static_cast<float>((h[3] * x + h[4] * y + h[5]) / w)};
    }
};

const SpeedEstimateExcludeRules rules{true, 4.0f, 100, 100000};

// The calibration area: 6 m across, 20 m along, starting 5 m in front of the camera.
std::vector<PointF> Area(const Camera& cam)
{
    // Far edge is higher in the picture: top-left, top-right, bottom-right, bottom-left.
    return {cam.ToPicture(-3, 25), cam.ToPicture(3, 25), cam.ToPicture(3, 5), cam.ToPicture(-3, 5)};
}

// A plate whose box centre is the picture of the road point.
PlateResult PlateAt(const Camera& cam, double x, double y, uint64_t ms)
{
    const PointF p = cam.ToPicture(x, y);
    PlateResult plate;
    plate.rect = {static_cast<int32_t>(std::lround(p.x)) - 20, static_cast<int32_t>(std::lround(p.y)) - 5, 40, 10};
    plate.frameLabel = ms;
    plate.timestampMicrosecond = ms * 1000;
    return plate;
}

TEST(VehicleVelocity, SpeedThroughAKnownHomography)
{
    const Camera cam;
    VehicleVelocity velocity;
    ASSERT_TRUE(velocity.InitWithRect(Area(cam), 6, 20, 1280, 720, rules));
    struct Case {
        double x0, y0, x1, y1;
        uint64_t ms;
        double metresPerSecond;
    };
    for (const auto& c :
         {Case{0, 22, 0, 8, 1000, 14.0}, Case{-1.5, 6, -1.5, 21, 1500, 10.0}, Case{2, 10, -1, 14, 500, 10.0}}) {
        TrackResult track;
        track.plates = {PlateAt(cam, c.x0, c.y0, 1000),
                        PlateAt(cam, (c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2, 1000 + c.ms / 2),
                        PlateAt(cam, c.x1, c.y1, 1000 + c.ms)};
        const double speed = velocity.CalculateSpeed(track, 1000, 1000 + c.ms);
        // Box centres are rounded to whole pixels: allow for that.
        EXPECT_NEAR(speed, c.metresPerSecond, 0.01 * c.metresPerSecond);
    }
}

TEST(VehicleVelocity, VehicleTracksUseTheirObservations)
{
    const Camera cam;
    VehicleVelocity velocity;
    ASSERT_TRUE(velocity.InitWithRect(Area(cam), 6, 20, 1280, 720, rules));
    VehicleTrack track;
    for (double y : {20.0, 10.0}) {
        const PointF p = cam.ToPicture(0, y);
        // The lower edge of the vehicle's box stands on the road.
        track.vehicles.push_back(
            {{static_cast<int32_t>(p.x) - 50, static_cast<int32_t>(std::lround(p.y)) - 80, 100, 80}, 0, 0});
    }
    EXPECT_NEAR(velocity.CalculateSpeed(track, 0, 1000), 10.0, 0.1);
}

TEST(VehicleVelocity, BadCalibrationGivesNoSpeed)
{
    const Camera cam;
    const auto good = Area(cam);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<PointF> points;
        float width, height;
        int frameWidth, frameHeight;
    };
    const std::vector<Case> cases = {
        {"three points", {good[0], good[1], good[2]}, 6, 20, 1280, 720},
        {"no points", {}, 6, 20, 1280, 720},
        {"collinear", {{0, 0}, {100, 0}, {200, 0}, {300, 0}}, 6, 20, 1280, 720},
        {"all one point", {{5, 5}, {5, 5}, {5, 5}, {5, 5}}, 6, 20, 1280, 720},
        {"crossed", {good[0], good[2], good[1], good[3]}, 6, 20, 1280, 720},
        {"zero width", good, 0, 20, 1280, 720},
        {"negative height", good, 6, -20, 1280, 720},
        {"not a number", {good[0], {nan, 3}, good[2], good[3]}, 6, 20, 1280, 720},
        {"zero frame", good, 6, 20, 0, 0},
    };
    TrackResult track;
    track.plates = {PlateAt(cam, 0, 20, 0), PlateAt(cam, 0, 10, 1000)};
    for (const auto& c : cases) {
        VehicleVelocity velocity;
        EXPECT_FALSE(velocity.InitWithRect(c.points, c.width, c.height, c.frameWidth, c.frameHeight, rules)) << c.what;
        EXPECT_EQ(velocity.CalculateSpeed(track, 0, 1000), 0.0) << c.what;
    }
    // A bad set-up after a good one leaves no stale calibration behind.
    VehicleVelocity velocity;
    ASSERT_TRUE(velocity.InitWithRect(good, 6, 20, 1280, 720, rules));
    EXPECT_GT(velocity.CalculateSpeed(track, 0, 1000), 0.0);
    EXPECT_FALSE(velocity.InitWithRect(good, 0, 20, 1280, 720, rules));
    EXPECT_EQ(velocity.CalculateSpeed(track, 0, 1000), 0.0);
}

TEST(VehicleVelocity, ExcludedObservationsGiveNoSpeed)
{
    const Camera cam;
    VehicleVelocity velocity;
    ASSERT_TRUE(velocity.InitWithRect(Area(cam), 6, 20, 1280, 720, rules));
    const auto track = [&](double y0, double y1, uint64_t t0, uint64_t t1) {
        TrackResult t;
        t.plates = {PlateAt(cam, 0, y0, t0), PlateAt(cam, 0, y1, t1)};
        return t;
    };
    struct Case {
        const char* what;
        TrackResult track;
        uint64_t first, last;
    };
    TrackResult single;
    single.plates = {PlateAt(cam, 0, 10, 0)};
    const std::vector<Case> cases = {
        {"single plate", single, 0, 1000},
        {"no time passed", track(20, 10, 0, 0), 0, 0},
        {"time runs backwards", track(20, 10, 1000, 0), 1000, 0},
        {"stands still", track(10, 10, 0, 1000), 0, 1000},
        {"longer than the rules allow", track(20, 10, 0, 200000), 0, 200000},
        {"faster than the rules allow", track(24, 6, 0, 100), 0, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(velocity.CalculateSpeed(c.track, c.first, c.last), 0.0) << c.what;
}

} // namespace
