#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "CalibratedCamera.h"
#include "VimoraNumbers/VimoraNumbers.h"

using namespace VimoraNumbers;

namespace {

constexpr double degree = M_PI / 180;

// A pinhole camera over the road, built from its parts. Road metres: x across (right in the
// picture), y along towards the camera; the camera looks along -y.
struct Camera {
    double focal = 3000, height = 6, tilt = 20 * degree, roll = 0, pan = 0;
    int width = 1280, frameHeight = 720;
    double standsAt = 40; // road y under the camera

    // The picture of a point heightAbove metres over the road.
    PointF ToPicture(double x, double y, double heightAbove = 0) const
    {
        // Turned about the vertical (pan), then tilted down, then rolled about the view.
        const double cp = std::cos(pan), sp = std::sin(pan);
        const double dx = cp * x - sp * (y - standsAt), dy = sp * x + cp * (y - standsAt), down = height - heightAbove;
        const double s = std::sin(tilt), c = std::cos(tilt);
        const double q[3] = {dx, s * dy + c * down, -c * dy + s * down};
        const double cr = std::cos(roll), sr = std::sin(roll);
        const double p[3] = {cr * q[0] - sr * q[1], sr * q[0] + cr * q[1], q[2]};
        return {static_cast<float>(width / 2.0 + focal * p[0] / p[2]),
                static_cast<float>(frameHeight / 2.0 + focal * p[1] / p[2])};
    }

    // A calibration area on the road: top-left, top-right, bottom-right, bottom-left.
    std::vector<PointF> Area(double left, double right, double farY, double nearY) const
    {
        return {ToPicture(left, farY), ToPicture(right, farY), ToPicture(right, nearY), ToPicture(left, nearY)};
    }
};

const SpeedEstimateExcludeRules rules{true, 4.0f, 100, 100000};

// A plate as the reader gives it: its corners rounded to pixels, its rectangle rounded outwards.
PlateResult PlateAt(const Camera& cam, double x, double y, double heightAbove, double width, double height, uint64_t ms)
{
    PlateResult plate;
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const double across : {-width / 2, width / 2})
        for (const double up : {-height / 2, height / 2}) {
            const PointF p = cam.ToPicture(x + across, y, heightAbove + up);
            left = std::min(left, p.x), right = std::max(right, p.x);
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
    plate.points = {{static_cast<int32_t>(std::lround(left)), static_cast<int32_t>(std::lround(top))},
                    {static_cast<int32_t>(std::lround(right)), static_cast<int32_t>(std::lround(top))},
                    {static_cast<int32_t>(std::lround(right)), static_cast<int32_t>(std::lround(bottom))},
                    {static_cast<int32_t>(std::lround(left)), static_cast<int32_t>(std::lround(bottom))}};
    const auto x0 = static_cast<int32_t>(std::floor(left)), y0 = static_cast<int32_t>(std::floor(top));
    plate.rect = {x0, y0, static_cast<int32_t>(std::ceil(right)) - x0, static_cast<int32_t>(std::ceil(bottom)) - y0};
    plate.frameLabel = ms;
    plate.timestampMicrosecond = ms * 1000;
    return plate;
}

struct Drive {
    double lane = -1.75, fromY = 22, toY = 8; // road metres
    double plateHeight = 0.5;                 // of the plate's centre
    double plateWidth = 0.52, plateTall = 0.11;
    PlateCountry country = PlateCountry::Germany;
    bool doubleLine = false;
    uint64_t ms = 1000;
};

// Plates seen every 40 ms along a straight drive.
TrackResult Track(const Camera& cam, const Drive& d)
{
    TrackResult track;
    track.plateCountry = d.country;
    track.plateType = d.country == PlateCountry::Russia ? RussianNumberType::Private : RussianNumberType::Unknown;
    track.doubleLine = d.doubleLine;
    for (uint64_t t = 0; t <= d.ms; t += 40) {
        const double y = d.fromY + (d.toY - d.fromY) * t / static_cast<double>(d.ms);
        track.plates.push_back(PlateAt(cam, d.lane, y, d.plateHeight, d.plateWidth, d.plateTall, 1000 + t));
    }
    return track;
}

double TrueSpeed(const Drive& d)
{
    return std::abs(d.toY - d.fromY) / (d.ms / 1000.0);
}

Internal::Homography RoadToPicture(const Camera& cam, double w, double l, double farY)
{
    const auto area = cam.Area(0, w, farY, farY + l);
    std::array<Internal::Vec2, 4> picture, road = {{{0, 0}, {w, 0}, {w, l}, {0, l}}};
    for (int i = 0; i < 4; ++i)
        picture[i] = {area[i].x, area[i].y};
    return *Internal::SolveHomography(road, picture);
}

TEST(CalibratedCamera, RecoversFocalLengthHeightTiltAndRoll)
{
    struct Case {
        double focal, height, tilt, roll, pan;
        int width, frameHeight;
    };
    for (const auto& c : {Case{3300, 5.5, 15.5, 0, 0, 1280, 720}, Case{2800, 3, 8, 0, 0, 1280, 720},
                          Case{6000, 12, 30, 0, 0, 1920, 1080}, Case{4200, 9, 45, 3, 5, 1920, 1080},
                          Case{1500, 7, 25, -4, -12, 1280, 720}}) {
        Camera cam;
        cam.focal = c.focal, cam.height = c.height, cam.tilt = c.tilt * degree, cam.roll = c.roll * degree;
        cam.pan = c.pan * degree, cam.width = c.width, cam.frameHeight = c.frameHeight;
        // An area of 5 x 12 m around where the camera looks.
        const double lookY = cam.standsAt - c.height / std::tan(cam.tilt);
        const auto camera = Internal::CalibratedCamera::FromRoadHomography(RoadToPicture(cam, 5, 12, lookY - 6),
                                                                           c.width, c.frameHeight);
        ASSERT_TRUE(camera) << c.focal << " " << c.height;
        EXPECT_NEAR(camera->focal, c.focal, 0.002 * c.focal);
        EXPECT_NEAR(camera->height, c.height, 0.002 * c.height);
        EXPECT_NEAR(camera->tilt, cam.tilt, 0.05 * degree);
        EXPECT_NEAR(camera->roll, cam.roll, 0.05 * degree);
    }
}

TEST(CalibratedCamera, RefusesWhatNoSuchCameraSees)
{
    const Camera cam;
    const auto good = RoadToPicture(cam, 5, 12, 10);
    const std::array<Internal::Vec2, 4> road = {{{0, 0}, {5, 0}, {5, 12}, {0, 12}}};
    struct Case {
        const char* what;
        std::array<Internal::Vec2, 4> picture;
    };
    const std::vector<Case> cases = {
        // Looking straight down, a rectangle shows no perspective to tell the focal length by.
        {"seen face on", {{{100, 100}, {600, 100}, {600, 1300}, {100, 1300}}}},
        {"sheared", {{{300, 100}, {800, 100}, {900, 600}, {400, 620}}}},
    };
    EXPECT_TRUE(Internal::CalibratedCamera::FromRoadHomography(good, 1280, 720));
    for (const auto& c : cases) {
        const auto h = Internal::SolveHomography(road, c.picture);
        ASSERT_TRUE(h) << c.what;
        EXPECT_FALSE(Internal::CalibratedCamera::FromRoadHomography(*h, 1280, 720)) << c.what;
    }
    EXPECT_FALSE(Internal::CalibratedCamera::FromRoadHomography(good, 0, 720));
}

// A calibration on the road and plates above it: the plate's height is measured from its size and
// the speed is that of the plate, not of the road point behind it.
TEST(VehicleVelocity, PlatesAboveTheRoadMoveAtTheirTrueSpeed)
{
    struct Case {
        const char* what;
        double cameraHeight, tilt, focal;
        Drive drive;
        // Under a high camera a plate's size pins its height down less than the typical height
        // does: a lorry's plate there is taken lower than it hangs.
        double speedTolerance = 0.01, heightTolerance = 0.1;
    };
    Drive eu, us, mercosur, lorry, outgoing, russian;
    us.plateWidth = 0.305, us.plateTall = 0.152, us.country = PlateCountry::USA, us.plateHeight = 0.35;
    mercosur.plateWidth = 0.40, mercosur.plateTall = 0.13, mercosur.country = PlateCountry::Brazil;
    lorry.plateHeight = 1.0, lorry.lane = 1.75;
    outgoing.fromY = 9, outgoing.toY = 24, outgoing.ms = 1200, outgoing.lane = 1.75, outgoing.plateHeight = 0.6;
    russian.country = PlateCountry::Russia, russian.plateTall = 0.112, russian.plateHeight = 0.3;
    const std::vector<Case> cases = {
        {"EU car, 6 m", 6, 20, 3300, eu},
        {"US car, 4 m", 4, 12, 3000, us},
        {"Mercosur car, 3 m", 3, 9, 3300, mercosur},
        {"lorry, 12 m", 12, 35, 3800, lorry, 0.05, 0.5},
        {"going away, 8 m", 8, 25, 3000, outgoing},
        {"Russian, 5 m", 5, 15, 3300, russian},
    };
    for (const auto& c : cases) {
        Camera cam;
        cam.height = c.cameraHeight, cam.tilt = c.tilt * degree, cam.focal = c.focal;
        VehicleVelocity velocity;
        const double farY = std::min(c.drive.fromY, c.drive.toY) - 2, nearY = std::max(c.drive.fromY, c.drive.toY) + 2;
        ASSERT_TRUE(velocity.InitWithRect(cam.Area(-2.5, 2.5, farY, nearY), 5, static_cast<float>(nearY - farY), 1280,
                                          720, rules))
            << c.what;
        const auto track = Track(cam, c.drive);
        const auto estimate = velocity.EstimateSpeed(track, 1000, 1000 + c.drive.ms);
        EXPECT_NEAR(estimate.metersPerSecond, TrueSpeed(c.drive), c.speedTolerance * TrueSpeed(c.drive)) << c.what;
        EXPECT_NEAR(estimate.plateHeightMeters, c.drive.plateHeight, c.heightTolerance) << c.what;
        EXPECT_FALSE(estimate.plateHeightAssumed) << c.what;
        EXPECT_EQ(velocity.CalculateSpeed(track, 1000, 1000 + c.drive.ms), estimate.metersPerSecond) << c.what;
    }
}

// Plates of a size not known hang at a typical height, and the track says so.
TEST(VehicleVelocity, PlatesOfUnknownSizeAreTakenAtATypicalHeight)
{
    Camera cam;
    VehicleVelocity velocity;
    Drive unknown;
    unknown.country = PlateCountry::China;
    unknown.plateHeight = 0.5;
    ASSERT_TRUE(velocity.InitWithRect(cam.Area(-2.5, 2.5, 6, 24), 5, 18, 1280, 720, rules));
    for (const auto& [country, doubleLine] :
         {std::pair{PlateCountry::China, false}, {PlateCountry::Other, false}, {PlateCountry::Germany, true}}) {
        unknown.country = country, unknown.doubleLine = doubleLine;
        const auto estimate = velocity.EstimateSpeed(Track(cam, unknown), 1000, 2000);
        EXPECT_TRUE(estimate.plateHeightAssumed);
        EXPECT_DOUBLE_EQ(estimate.plateHeightMeters, 0.5);
        EXPECT_NEAR(estimate.metersPerSecond, TrueSpeed(unknown), 0.01 * TrueSpeed(unknown));
    }
    // A plate narrower than its design would be even at the road (only a part of it read, in the
    // design's shape) is no measurement of its height: it would seem to hang below the road.
    Drive part;
    part.country = PlateCountry::USA, part.plateWidth = 0.18, part.plateTall = 0.09;
    const auto underRoad = velocity.EstimateSpeed(Track(cam, part), 1000, 2000);
    EXPECT_TRUE(underRoad.plateHeightAssumed);
    EXPECT_NEAR(underRoad.metersPerSecond, TrueSpeed(part), 0.01 * TrueSpeed(part));
    // A known size measured on no plate (every one cut by the frame's edge) is no measurement either.
    Drive cut;
    auto track = Track(cam, cut);
    for (auto& p : track.plates)
        p.points = {{0, p.rect.y},
                    {p.rect.x + p.rect.width, p.rect.y},
                    {p.rect.x + p.rect.width, p.rect.y + 10},
                    {0, p.rect.y + 10}};
    EXPECT_TRUE(velocity.EstimateSpeed(track, 1000, 2000).plateHeightAssumed);
}

// A plate read in the format of a country whose plates are of another size would be measured by the
// wrong width (a German plate taken for Brazilian would seem to hang far higher than it does); its
// outline's shape tells which common design it is, and that design's size measures it.
TEST(VehicleVelocity, PlateReadAsAnotherCountrysIsMeasuredByTheDesignOfItsShape)
{
    struct Case {
        const char* what;
        PlateCountry readAs;
        double width, tall, plateHeight;
    };
    const std::vector<Case> cases = {
        {"German plate read as Brazilian", PlateCountry::Brazil, 0.52, 0.11, 0.36},
        {"German lorry's plate read as Brazilian", PlateCountry::Brazil, 0.52, 0.11, 0.9},
        {"Mercosur plate read as German", PlateCountry::Germany, 0.40, 0.13, 0.45},
        {"North American plate read as Russian", PlateCountry::Russia, 0.305, 0.152, 0.6},
    };
    Camera cam;
    cam.height = 3.5, cam.tilt = 10 * degree, cam.focal = 3300;
    VehicleVelocity velocity;
    ASSERT_TRUE(velocity.InitWithRect(cam.Area(-2.5, 2.5, 6, 24), 5, 18, 1280, 720, rules));
    for (const auto& c : cases) {
        Drive drive;
        drive.country = c.readAs;
        drive.plateWidth = c.width, drive.plateTall = c.tall, drive.plateHeight = c.plateHeight;
        const auto estimate = velocity.EstimateSpeed(Track(cam, drive), 1000, 2000);
        EXPECT_FALSE(estimate.plateHeightAssumed) << c.what;
        EXPECT_NEAR(estimate.plateHeightMeters, c.plateHeight, 0.1) << c.what;
        EXPECT_NEAR(estimate.metersPerSecond, TrueSpeed(drive), 0.02 * TrueSpeed(drive)) << c.what;
    }
    // A shape no common design has (a plate of a design not known): the typical height, said so.
    Drive odd;
    odd.country = PlateCountry::Germany, odd.plateWidth = 0.52, odd.plateTall = 0.38, odd.plateHeight = 0.45;
    const auto estimate = velocity.EstimateSpeed(Track(cam, odd), 1000, 2000);
    EXPECT_TRUE(estimate.plateHeightAssumed);
    EXPECT_NEAR(estimate.metersPerSecond, TrueSpeed(odd), 0.03 * TrueSpeed(odd));
}

// A plate half hidden behind a post on some frames looks narrower, as if farther and lower: those
// readings must not pull a lorry's plate down under a low camera.
TEST(VehicleVelocity, HalfHiddenPlatesDoNotPullTheHeightDown)
{
    Camera cam;
    cam.height = 4, cam.tilt = 12 * degree, cam.focal = 3300;
    VehicleVelocity velocity;
    ASSERT_TRUE(velocity.InitWithRect(cam.Area(-2.5, 2.5, 6, 24), 5, 18, 1280, 720, rules));
    Drive lorry;
    lorry.plateHeight = 0.9;
    auto track = Track(cam, lorry);
    for (std::size_t i = 0; i < track.plates.size(); ++i) {
        auto& corners = track.plates[i].points;
        // Outlines found to a pixel either way, as on real pictures.
        const int32_t off = i % 2 ? 1 : -1;
        corners[1].x += off, corners[2].x += off;
        // The post hides part of the plate while it passes behind, 2 of 5 readings.
        if (i % 5 < 2) {
            const int32_t hidden = (corners[1].x - corners[0].x) * 2 / 5;
            corners[0].x += hidden, corners[3].x += hidden;
        }
    }
    const auto estimate = velocity.EstimateSpeed(track, 1000, 2000);
    EXPECT_FALSE(estimate.plateHeightAssumed);
    EXPECT_NEAR(estimate.plateHeightMeters, lorry.plateHeight, 0.1);
    // A tenth of a metre in the height is 3% of the speed under this camera.
    EXPECT_NEAR(estimate.metersPerSecond, TrueSpeed(lorry), 0.03 * TrueSpeed(lorry));
}

// A reading of another vehicle in a track (the tracker joined it for a frame): the speed and the
// plate's height stay those of the plate the rest of the readings follow.
TEST(VehicleVelocity, AReadingOfSomethingElseDoesNotMoveTheSpeed)
{
    struct Case {
        const char* what;
        std::size_t reading; // which reading is of the other vehicle
        double ahead;        // how far down the road from the plate it is, metres
        std::size_t readings = 26;
    };
    const Drive car; // 14 m in a second, 26 readings
    const std::vector<Case> cases = {
        {"first, a lorry behind in the next lane", 0, -4},    {"first, a lorry ahead in the next lane", 0, 3},
        {"last, a lorry behind in the next lane", 25, -3},    {"one in the middle", 12, 5},
        {"first of a short track (200 ms, 2.8 m)", 0, -4, 6},
    };
    Camera cam;
    VehicleVelocity velocity;
    ASSERT_TRUE(velocity.InitWithRect(cam.Area(-2.5, 2.5, 6, 24), 5, 18, 1280, 720, rules));
    for (const auto& c : cases) {
        auto track = Track(cam, car);
        track.plates.resize(c.readings);
        auto& stray = track.plates[c.reading];
        const double y = car.fromY + (car.toY - car.fromY) * c.reading / 25.0 - c.ahead;
        stray = PlateAt(cam, car.lane + 3.5, y, 1.0, car.plateWidth, car.plateTall, stray.frameLabel);
        const double truth = TrueSpeed(car);
        const auto estimate =
            velocity.EstimateSpeed(track, track.plates.front().frameLabel, track.plates.back().frameLabel);
        EXPECT_NEAR(estimate.metersPerSecond, truth, 0.02 * truth) << c.what;
        EXPECT_NEAR(estimate.plateHeightMeters, car.plateHeight, 0.1) << c.what;
    }
}

TEST(VehicleVelocity, PlatesCutByThePicturesEdgeDoNotMoveTheSpeed)
{
    // A slow car drives out of the picture's top, read three times: the reader's last box holds
    // only the part of the plate still inside.
    Drive car;
    car.toY = 15;
    car.ms = 3000;
    Camera cam;
    VehicleVelocity velocity;
    ASSERT_TRUE(velocity.InitWithRect(cam.Area(-2.5, 2.5, 6, 24), 5, 18, cam.width, cam.frameHeight, rules));
    const auto drive = Track(cam, car);
    const auto leaving =
        std::find_if(drive.plates.begin(), drive.plates.end(), [](const PlateResult& p) { return p.rect.y < 0; });
    ASSERT_TRUE(leaving - drive.plates.begin() >= 24 && drive.plates.end() - leaving > 2);
    TrackResult track = drive;
    track.plates = {*(leaving - 24), *(leaving - 12), *(leaving + 2)};
    PlateResult& cut = track.plates.back();
    ASSERT_GT(cut.rect.y + cut.rect.height, 0);
    cut.rect.height += cut.rect.y;
    cut.rect.y = 0;
    for (auto& p : cut.points)
        p.y = std::max(p.y, 0);
    const double truth = TrueSpeed(car);
    const auto estimate =
        velocity.EstimateSpeed(track, track.plates.front().frameLabel, track.plates.back().frameLabel);
    EXPECT_NEAR(estimate.metersPerSecond, truth, 0.02 * truth);
}

// A calibration no camera with square pixels and a centred view could have taken still gives speeds:
// those on the road, uncorrected.
TEST(VehicleVelocity, AreaNoCameraExplainsGivesRoadSpeeds)
{
    // A trapezoid that is no rectangle under this frame's centre: the road homography alone.
    const std::vector<PointF> area = {{500, 100}, {800, 100}, {1200, 700}, {100, 600}};
    VehicleVelocity velocity;
    ASSERT_TRUE(velocity.InitWithRect(area, 5, 20, 1280, 720, rules));
    TrackResult track;
    track.plateCountry = PlateCountry::Germany;
    PlateResult a, b;
    a.rect = {600, 180, 40, 10}, b.rect = {600, 500, 80, 20};
    track.plates = {a, b};
    const auto estimate = velocity.EstimateSpeed(track, 0, 1000);
    EXPECT_GT(estimate.metersPerSecond, 0);
    EXPECT_EQ(estimate.plateHeightMeters, 0);
    EXPECT_FALSE(estimate.plateHeightAssumed);

    std::array<Internal::Vec2, 4> picture, road = {{{0, 0}, {5, 0}, {5, 20}, {0, 20}}};
    for (int i = 0; i < 4; ++i)
        picture[i] = {area[i].x, area[i].y};
    const auto toRoad = *Internal::SolveHomography(picture, road);
    const auto from = *Internal::MapPoint(toRoad, {620, 185}), to = *Internal::MapPoint(toRoad, {640, 510});
    EXPECT_NEAR(estimate.metersPerSecond, std::hypot(to.x - from.x, to.y - from.y), 1e-6);
}

TEST(VehicleVelocity, VehicleTracksUseTheirBoxesFootOnTheRoad)
{
    const Camera cam;
    VehicleVelocity velocity;
    ASSERT_TRUE(velocity.InitWithRect(cam.Area(-3, 3, 5, 25), 6, 20, 1280, 720, rules));
    VehicleTrack track;
    for (double y : {20.0, 10.0}) {
        const PointF p = cam.ToPicture(0, y);
        track.vehicles.push_back(
            {{static_cast<int32_t>(p.x) - 50, static_cast<int32_t>(std::lround(p.y)) - 80, 100, 80}, 0, 0});
    }
    EXPECT_NEAR(velocity.CalculateSpeed(track, 0, 1000), 10.0, 0.1);
}

TEST(VehicleVelocity, BadCalibrationGivesNoSpeed)
{
    const Camera cam;
    const auto good = cam.Area(-3, 3, 5, 25);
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
    Drive drive;
    const auto track = Track(cam, drive);
    for (const auto& c : cases) {
        VehicleVelocity velocity;
        EXPECT_FALSE(velocity.InitWithRect(c.points, c.width, c.height, c.frameWidth, c.frameHeight, rules)) << c.what;
        EXPECT_EQ(velocity.CalculateSpeed(track, 1000, 2000), 0.0) << c.what;
    }
    // A bad set-up after a good one leaves no stale calibration behind.
    VehicleVelocity velocity;
    ASSERT_TRUE(velocity.InitWithRect(good, 6, 20, 1280, 720, rules));
    EXPECT_GT(velocity.CalculateSpeed(track, 1000, 2000), 0.0);
    EXPECT_FALSE(velocity.InitWithRect(good, 0, 20, 1280, 720, rules));
    EXPECT_EQ(velocity.CalculateSpeed(track, 1000, 2000), 0.0);
}

TEST(VehicleVelocity, ExcludedObservationsGiveNoSpeed)
{
    const Camera cam;
    VehicleVelocity velocity;
    ASSERT_TRUE(velocity.InitWithRect(cam.Area(-3, 3, 5, 25), 6, 20, 1280, 720, rules));
    const auto track = [&](double y0, double y1, uint64_t t0, uint64_t t1) {
        TrackResult t;
        t.plateCountry = PlateCountry::Germany;
        t.plates = {PlateAt(cam, 0, y0, 0.5, 0.52, 0.11, t0), PlateAt(cam, 0, y1, 0.5, 0.52, 0.11, t1)};
        return t;
    };
    struct Case {
        const char* what;
        TrackResult track;
        uint64_t first, last;
    };
    TrackResult single;
    single.plates = {PlateAt(cam, 0, 10, 0.5, 0.52, 0.11, 0)};
    TrackResult absurd = track(20, 10, 0, 1000);
    absurd.plates[1].rect = {0, INT_MIN + 5, 40, 10};
    absurd.plates[1].points.clear();
    const std::vector<Case> cases = {
        {"single plate", single, 0, 1000},
        {"no time passed", track(20, 10, 0, 0), 0, 0},
        {"time runs backwards", track(20, 10, 1000, 0), 1000, 0},
        {"stands still", track(10, 10, 0, 1000), 0, 1000},
        {"longer than the rules allow", track(20, 10, 0, 200000), 0, 200000},
        {"faster than the rules allow", track(24, 6, 0, 100), 0, 100},
        {"a plate beyond the horizon", absurd, 0, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(velocity.CalculateSpeed(c.track, c.first, c.last), 0.0) << c.what;
}

TEST(VehicleVelocity, PlateThatHardlyMovedGivesNoSpeed)
{
    // Two readings 80 ms apart: where a plate's edges are found on each is a pixel or so off,
    // which is a tenth of a movement of a plate's height or two.
    const Camera cam;
    VehicleVelocity velocity;
    ASSERT_TRUE(velocity.InitWithRect(cam.Area(-3, 3, 5, 25), 6, 20, 1280, 720, rules));
    const auto twoReadings = [&](double metres) {
        TrackResult t;
        t.plateCountry = PlateCountry::Germany;
        t.plates = {PlateAt(cam, -1.75, 20, 0.5, 0.52, 0.11, 1000),
                    PlateAt(cam, -1.75, 20 - metres, 0.5, 0.52, 0.11, 1080)};
        return t;
    };
    const auto heightsMoved = [](const TrackResult& t) {
        const auto& a = t.plates.front().rect;
        const auto& b = t.plates.back().rect;
        return std::abs((b.y + b.height / 2.0) - (a.y + a.height / 2.0)) / ((a.height + b.height) / 2.0);
    };
    const auto hardly = twoReadings(0.5), enough = twoReadings(2.0);
    ASSERT_LT(heightsMoved(hardly), 1.5);
    ASSERT_GT(heightsMoved(enough), 2.5);
    EXPECT_EQ(velocity.CalculateSpeed(hardly, 1000, 1080), 0.0);
    EXPECT_NEAR(velocity.CalculateSpeed(enough, 1000, 1080), 2.0 / 0.08, 0.05 * 2.0 / 0.08);
}

} // namespace
