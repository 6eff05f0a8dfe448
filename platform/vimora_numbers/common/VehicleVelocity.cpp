// Speed through a calibrated road area: a homography maps picture points onto the road in
// metres; speed is the distance between the first and last observed positions over the time
// between them. A plate hangs above the road, so its picture maps to a road point farther from
// the camera than the plate is, by height / (height - plate height) of the camera: the camera
// recovered from the area gives its height, the plate's known size its height.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "CalibratedCamera.h"
#include "PlaneHomography.h"
#include "PlateDimensions.h"
#include "PlateHeight.h"
#include "VimoraNumbers/VimoraNumbers.h"

namespace VimoraNumbers {

namespace {

using Internal::Homography;
using Internal::Vec2;

// Where plates of unknown size are taken to hang: a car's, the commonest vehicle.
constexpr double typicalPlateHeight = 0.5;
// Bounds of a measured plate height: from low sports cars to buses and lorries.
constexpr double lowestPlate = 0.2, highestPlate = 1.4;
// How plate heights spread about the typical one: most cars 0.3-0.6 m, vans and lorries to 1 m.
constexpr double typicalHeightSpread = 0.2;
// A box's width is known to a few percent at best: that share of the distance to the camera.
constexpr double leastRelativeSpread = 0.02;

// The measured height and the typical one, each weighed by how sure it is. Under a high camera a
// plate's size says little about its height: a few percent of its width is a metre up or down.
double WeighedHeight(const Internal::MeasuredHeight& measured, double cameraHeight)
{
    const double spread =
        std::max(measured.spread, leastRelativeSpread * std::max(0.0, cameraHeight - measured.metres));
    if (!(spread > 0))
        return measured.metres;
    const double measuredWeight = 1 / (spread * spread);
    const double typicalWeight = 1 / (typicalHeightSpread * typicalHeightSpread);
    return (measuredWeight * measured.metres + typicalWeight * typicalPlateHeight) / (measuredWeight + typicalWeight);
}

// Under this much movement on the road the travel direction is too uncertain to use.
constexpr double minTravelMetres = 0.3;

double Cross(Vec2 o, Vec2 a, Vec2 b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// A usable area is a strictly convex quadrilateral with a real extent.
bool IsConvexQuad(const std::array<Vec2, 4>& q)
{
    double sign = 0;
    for (int i = 0; i < 4; ++i) {
        const double c = Cross(q[i], q[(i + 1) % 4], q[(i + 2) % 4]);
        if (std::abs(c) < 1.0) // under a square pixel: collinear corners
            return false;
        if (sign == 0)
            sign = c;
        else if ((c > 0) != (sign > 0))
            return false;
    }
    return true;
}

Vec2 CentreOf(const Rect& r)
{
    return {r.x + r.width / 2.0, r.y + r.height / 2.0};
}

// A movement on the road: where it started and ended, and over how long.
struct RoadMove {
    Vec2 from, to;
    double seconds = 0;

    double Metres() const { return std::hypot(to.x - from.x, to.y - from.y); }
};

} // namespace

struct VehicleVelocity::Impl {
    bool ready = false;
    Homography toRoad{};
    std::optional<Internal::CalibratedCamera> camera;
    SpeedEstimateExcludeRules rules;
    int32_t frameWidth = 0, frameHeight = 0;

    // The road movement between two picture points, unless the rules leave it out.
    std::optional<RoadMove> Move(Vec2 a, Vec2 b, uint64_t firstMs, uint64_t lastMs) const
    {
        if (!ready || lastMs <= firstMs)
            return std::nullopt;
        const double ms = static_cast<double>(lastMs - firstMs);
        if (rules.enabled) {
            if (std::hypot(b.x - a.x, b.y - a.y) < rules.minMovementPixels)
                return std::nullopt;
            if (rules.maxDurationMs > 0 && ms > static_cast<double>(rules.maxDurationMs))
                return std::nullopt;
        }
        const auto from = Internal::MapPoint(toRoad, a), to = Internal::MapPoint(toRoad, b);
        if (!from || !to)
            return std::nullopt;
        return RoadMove{*from, *to, ms / 1000.0};
    }

    // metres over seconds, or 0 when that is no believable speed.
    double Speed(double metres, double seconds) const
    {
        const double speed = metres / seconds;
        if (!std::isfinite(speed) || speed < 0)
            return 0;
        if (rules.enabled && rules.maxSpeedMetersPerSecond > 0 && speed > rules.maxSpeedMetersPerSecond)
            return 0;
        return speed;
    }

    SpeedEstimate Estimate(const TrackResult& track, uint64_t firstMs, uint64_t lastMs) const
    {
        if (track.plates.size() < 2)
            return {};
        const auto move =
            Move(CentreOf(track.plates.front().rect), CentreOf(track.plates.back().rect), firstMs, lastMs);
        if (!move)
            return {};
        if (!camera)
            return {Speed(move->Metres(), move->seconds), 0, false};
        double plateHeight = typicalPlateHeight;
        bool assumed = true;
        const auto size = Internal::PhysicalPlateSize(track.plateCountry, track.plateType, track.doubleLine);
        const double metres = move->Metres();
        if (size) {
            const Vec2 travel = metres >= minTravelMetres
                                    ? Vec2{(move->to.x - move->from.x) / metres, (move->to.y - move->from.y) / metres}
                                    : Vec2{0, 1};
            const auto measure = [&](const Internal::PlateDimensions& by) {
                auto measured =
                    Internal::MeasurePlateHeight(*camera, by, track.plates, travel, frameWidth, frameHeight);
                // No road vehicle carries its plate that high: the plate is not of that size.
                if (measured && measured->metres > highestPlate)
                    measured.reset();
                return measured;
            };
            auto measured = measure(*size);
            // A one-row plate whose outline is not of its country's shape was read in the format of
            // another country: the common design whose shape it has tells its size.
            if (!measured && !track.doubleLine)
                for (const auto& other : Internal::OneRowPlateSizes()) {
                    const auto alike = measure(other);
                    if (alike && (!measured || alike->misfit < measured->misfit))
                        measured = alike;
                }
            if (measured) {
                plateHeight = std::clamp(WeighedHeight(*measured, camera->height), lowestPlate, highestPlate);
                assumed = false;
            }
        }
        // The plate's positions lie on the lines from the camera's foot to the road points behind
        // them, nearer the camera by this share; so does the distance between them.
        const double share = (camera->height - plateHeight) / camera->height;
        return {Speed(metres * share, move->seconds), plateHeight, assumed};
    }
};

VehicleVelocity::VehicleVelocity() : impl(std::make_unique<Impl>()) {}

VehicleVelocity::~VehicleVelocity() = default;

bool VehicleVelocity::InitWithRect(const std::vector<PointF>& points, float areaWidth, float areaHeight,
                                   int32_t frameWidth, int32_t frameHeight, SpeedEstimateExcludeRules rules)
{
    impl->ready = false;
    impl->camera.reset();
    impl->rules = rules;
    if (points.size() < 4 || !(areaWidth > 0) || !(areaHeight > 0) || !std::isfinite(areaWidth) ||
        !std::isfinite(areaHeight) || frameWidth <= 0 || frameHeight <= 0)
        return false;
    std::array<Vec2, 4> picture;
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return false;
        picture[i] = {points[i].x, points[i].y};
    }
    if (!IsConvexQuad(picture))
        return false;
    // Corners in order: top-left, top-right, bottom-right, bottom-left of the area.
    const std::array<Vec2, 4> road = {Vec2{0, 0}, Vec2{areaWidth, 0}, Vec2{areaWidth, areaHeight}, Vec2{0, areaHeight}};
    const auto toRoad = Internal::SolveHomography(picture, road);
    if (!toRoad)
        return false;
    // Every corner must land in front of the camera, or the mapping is folded.
    for (const auto& p : picture)
        if (!Internal::MapPoint(*toRoad, p))
            return false;
    impl->toRoad = *toRoad;
    impl->frameWidth = frameWidth;
    impl->frameHeight = frameHeight;
    // Without a believable camera speeds stay those on the road.
    if (const auto toPicture = Internal::SolveHomography(road, picture))
        impl->camera = Internal::CalibratedCamera::FromRoadHomography(*toPicture, frameWidth, frameHeight);
    impl->ready = true;
    return true;
}

double VehicleVelocity::CalculateSpeed(const TrackResult& track, uint64_t firstMs, uint64_t lastMs)
{
    return impl->Estimate(track, firstMs, lastMs).metersPerSecond;
}

SpeedEstimate VehicleVelocity::EstimateSpeed(const TrackResult& track, uint64_t firstMs, uint64_t lastMs)
{
    return impl->Estimate(track, firstMs, lastMs);
}

double VehicleVelocity::CalculateSpeed(const VehicleTrack& track, uint64_t firstMs, uint64_t lastMs)
{
    if (track.vehicles.size() < 2)
        return 0;
    // The lower edge of a vehicle's box is where it meets the road: no height to allow for.
    const auto bottom = [](const Rect& r) { return Vec2{r.x + r.width / 2.0, static_cast<double>(r.y + r.height)}; };
    const auto move =
        impl->Move(bottom(track.vehicles.front().rect), bottom(track.vehicles.back().rect), firstMs, lastMs);
    return move ? impl->Speed(move->Metres(), move->seconds) : 0;
}

} // namespace VimoraNumbers
