#include <cmath>
#include <sstream>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "SceneGen/SceneGenerator.h"

namespace {

// Lanes and their edge lines reach this far from the centre line (metres).
constexpr double laneEdge = 3.65;

SceneGen::SceneConfig Scene(bool street, uint32_t seed = 3)
{
    SceneGen::SceneConfig config;
    config.width = 960;
    config.height = 540;
    config.frames = 60;
    config.vehicles = 3;
    config.seed = seed;
    config.surroundings = street;
    return config;
}

// How far from the centre line the road point seen at each pixel is; infinite above the horizon.
cv::Mat AcrossTheRoad(const SceneGen::RoadCamera& camera, cv::Size size)
{
    cv::Mat across(size, CV_64F);
    const double s = std::sin(camera.tilt), c = std::cos(camera.tilt);
    for (int y = 0; y < size.height; ++y) {
        const double k = (y + 0.5 - camera.cy) / camera.focal;
        const double z = camera.height * (c - k * s) / (s + k * c);
        const double depth = camera.height * s + z * c;
        for (int x = 0; x < size.width; ++x)
            across.at<double>(y, x) = s + k * c > 0 ? std::abs((x + 0.5 - camera.cx) * depth / camera.focal)
                                                    : std::numeric_limits<double>::infinity();
    }
    return across;
}

std::string Sightings(const SceneGen::SceneTruth& truth)
{
    std::ostringstream out;
    for (const auto& v : truth.vehicles) {
        out << v.plate.text << ' ' << v.direction << ' ' << v.speedMps << ':';
        for (const auto& s : v.sightings)
            out << ' ' << s.frame << '@' << s.box << (s.occluded ? "*" : "");
        out << '\n';
    }
    return out.str();
}

// The street changes nothing a reader is judged on: the same vehicles, plates, sightings and hidden flags, and not one
// pixel of the lanes, the vehicles on them or their plates, on any frame, blur, noise and changing light included.
TEST(Surroundings, LeaveTheLanesVehiclesAndPlatesAsTheyWere)
{
    SceneGen::SceneGenerator plain(Scene(false)), street(Scene(true));
    ASSERT_EQ(Sightings(street.Truth()), Sightings(plain.Truth()));
    const cv::Mat across = AcrossTheRoad(street.Camera(), {960, 540});
    const cv::Mat onLanes = across < laneEdge;
    const cv::Mat beyondKerb = across > laneEdge + 0.5;
    cv::Mat a, b, difference;
    int framesWithStreet = 0;
    while (plain.Next(a)) {
        ASSERT_TRUE(street.Next(b));
        cv::absdiff(a, b, difference);
        cv::cvtColor(difference, difference, cv::COLOR_BGR2GRAY);
        ASSERT_EQ(cv::countNonZero(difference & onLanes), 0) << "frame " << plain.FrameIndex() - 1;
        framesWithStreet += cv::countNonZero(difference & beyondKerb) > 0;
    }
    EXPECT_FALSE(street.Next(b));
    EXPECT_EQ(framesWithStreet, plain.FrameIndex());
}

double VerticalEdgesPerPixel(const cv::Mat& bgr, const cv::Mat& region)
{
    cv::Mat grey, dx;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::Sobel(grey, dx, CV_16S, 1, 0);
    dx = cv::abs(dx);
    cv::Mat strong = dx > 120;
    return cv::countNonZero(strong & region) / static_cast<double>(std::max(1, cv::countNonZero(region)));
}

// Beyond the kerb the street is full of strokes (bars, lettering, window frames) where the plain verge has none; the
// seed decides the street, and the same seed draws it again exactly.
TEST(Surroundings, AreBusyAndFollowTheSeed)
{
    SceneGen::SceneGenerator plain(Scene(false)), street(Scene(true)), again(Scene(true)), other(Scene(true, 4));
    cv::Mat p, s, a, o, unrelated(8, 8, CV_8U);
    ASSERT_TRUE(plain.Next(p));
    ASSERT_TRUE(street.Next(s));
    cv::randu(unrelated, 0, 255); // OpenCV's shared generator must not matter
    ASSERT_TRUE(again.Next(a));
    ASSERT_TRUE(other.Next(o));
    const cv::Mat beyondKerb = AcrossTheRoad(street.Camera(), {960, 540}) > laneEdge + 0.5;
    ASSERT_GT(cv::countNonZero(beyondKerb), 960 * 540 / 50);

    const double plainEdges = VerticalEdgesPerPixel(p, beyondKerb), streetEdges = VerticalEdgesPerPixel(s, beyondKerb);
    EXPECT_LT(plainEdges, 0.001);
    EXPECT_GT(streetEdges, 0.03);

    EXPECT_EQ(cv::norm(s, a, cv::NORM_INF), 0.0);
    cv::Mat difference;
    cv::absdiff(s, o, difference);
    cv::cvtColor(difference, difference, cv::COLOR_BGR2GRAY);
    EXPECT_GT(cv::countNonZero((difference > 30) & beyondKerb), cv::countNonZero(beyondKerb) / 4);
}

} // namespace
