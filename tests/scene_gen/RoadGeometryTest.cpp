/*
 * Checks that generated road scenes are geometrically plausible, using the truth data and camera
 * of each scene without rendering a frame. Scenes differ only by seed, so every failure can be
 * repeated from the seed number. The calibration test goes the opposite way to the generator,
 * turning picture points back into metres on the road and measuring there.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "SceneGen/SceneGenerator.h"

namespace {

// The pixel limits in the tests below assume this 1280x720 size.
SceneGen::SceneConfig Scene(uint32_t seed)
{
    SceneGen::SceneConfig config;
    config.width = 1280;
    config.height = 720;
    config.frames = 300;
    config.vehicles = 8;
    config.seed = seed;
    return config;
}

// The road point seen at a pixel, through the scene's own camera: (across, along) metres.
cv::Point2d OnTheRoad(const SceneGen::RoadCamera& camera, cv::Point2f pixel)
{
    // This is the angle of the pixel's ray below the horizontal, and the ray meets the road at
    // height / tan(angle). For a camera 6 m up and tilted 0.2 rad, the centre row lands about 29.6
    // m away. The pixel must lie below the horizon, or the ray never reaches the road.
    const double below = camera.tilt + std::atan((pixel.y - camera.cy) / camera.focal);
    const double along = camera.height / std::tan(below);
    return {(pixel.x - camera.cx) * camera.DepthOf(0, along) / camera.focal, along};
}

// Cameras range over pole and gantry heights and plates over vehicle kinds, while plates keep the
// sizes in the picture that readers are built for.
TEST(RoadGeometry, CamerasAndPlateHeightsVaryWithinReadableBounds)
{
    double lowest = 1e9, highest = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const SceneGen::SceneGenerator scene(Scene(seed));
        const auto& camera = scene.Camera();
        lowest = std::min(lowest, camera.height);
        highest = std::max(highest, camera.height);
        ASSERT_GE(camera.height, 3.0);
        ASSERT_LE(camera.height, 12.0);
        for (const auto& v : scene.Truth().vehicles) {
            EXPECT_GE(v.plateHeightM, 0.3) << seed;
            EXPECT_LE(v.plateHeightM, 1.0) << seed;
            if (v.kind == "car") {
                EXPECT_LE(v.plateHeightM, 0.6) << seed;
            }
            // A US plate is 0.305 m wide against 0.52 m, so its limits shrink by about 0.587:
            // roughly 26 to 90 pixels instead of 45 to 154.
            const double widthShare = v.plate.style == SceneGen::PlateStyle::Usa ? 0.305 / 0.52 : 1.0;
            for (const auto& s : v.sightings) {
                if (s.occluded)
                    continue;
                EXPECT_GE(s.box.width, 0.035 * 1280 * widthShare) << seed << " " << v.plate.text;
                EXPECT_LE(s.box.width, 0.12 * 1280 * widthShare) << seed << " " << v.plate.text;
            }
        }
    }
    // The range checks alone would pass with one fixed height; these two demand that the 40 seeds
    // come near both ends.
    EXPECT_LT(lowest, 4.5);
    EXPECT_GT(highest, 10.5);
}

// The calibration rectangle lies on the road, inside the picture, and has the size it claims.
TEST(RoadGeometry, CalibrationIsMarkedOnTheRoad)
{
    for (uint32_t seed : {1u, 7u, 100u, 101u, 102u}) {
        const SceneGen::SceneGenerator scene(Scene(seed));
        const auto& calibration = scene.Truth().calibration;
        ASSERT_EQ(calibration.corners.size(), 4u);
        for (const auto& c : calibration.corners) {
            EXPECT_GE(c.x, 0);
            EXPECT_LE(c.x, 1280);
            EXPECT_GE(c.y, 0);
            EXPECT_LE(c.y, 720);
        }
        std::vector<cv::Point2d> road;
        for (const auto& c : calibration.corners)
            road.push_back(OnTheRoad(scene.Camera(), c));
        // Corners run around the rectangle, so 0-1 and 3-2 are the widths and 0-3 and 1-2 the
        // lengths. Checking both sides of each pair also catches a skewed shape.
        EXPECT_NEAR(cv::norm(road[1] - road[0]), calibration.widthM, 0.01) << seed;
        EXPECT_NEAR(cv::norm(road[2] - road[3]), calibration.widthM, 0.01) << seed;
        EXPECT_NEAR(cv::norm(road[3] - road[0]), calibration.lengthM, 0.02) << seed;
        EXPECT_NEAR(cv::norm(road[2] - road[1]), calibration.lengthM, 0.02) << seed;
    }
}

TEST(RoadGeometry, FollowsTheSeed)
{
    // The repeated scene is compared by its entire truth text, while for another seed a different
    // camera height is enough.
    const SceneGen::SceneGenerator a(Scene(5)), again(Scene(5)), other(Scene(6));
    EXPECT_EQ(a.TruthJson(), again.TruthJson());
    EXPECT_NE(a.Camera().height, other.Camera().height);
}

} // namespace
