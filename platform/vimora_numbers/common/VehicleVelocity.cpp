// Speed through a calibrated road area: a homography maps picture points onto the road in
// metres; speed is the distance between the first and last positions over the time between them:
// those of a straight line fitted through all of a plate's positions against time when there are
// enough of them (a reading of something else left out), else the observed ones. A plate hangs
// above the road, so its picture maps to a road point farther from the camera than the plate is,
// by height / (height - plate height) of the camera: the camera recovered from the area gives its
// height, the plate's known size its height.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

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
// Bounds of a measured plate height: no car carries its plate lower than 0.3 m; buses and lorries
// up to about a metre, with room for the measure to err.
constexpr double lowestPlate = 0.3, highestPlate = 1.4;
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

// A plate's position is known to a pixel or so (where its edges are found on each reading, more
// off when half hidden): one that moved less than this many of its heights between the readings
// its speed comes from has a speed ruled by that, up to a tenth off. No speed rather than a wrong one.
constexpr double leastTravelInPlateHeights = 2;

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

// Where the plate is: the middle of its own corners when the reader found them, which the finder's
// looser box only approaches.
Vec2 CentreOf(const PlateResult& plate)
{
    if (plate.points.size() != 4)
        return CentreOf(plate.rect);
    Vec2 sum{0, 0};
    for (const auto& p : plate.points)
        sum = {sum.x + p.x, sum.y + p.y};
    return {sum.x / 4, sum.y / 4};
}

// A box against the picture's edge holds only the part of the plate inside it.
bool CutByEdge(const PlateResult& plate, int32_t frameWidth, int32_t frameHeight)
{
    const Rect& r = plate.rect;
    return r.x <= 0 || r.y <= 0 || r.x + r.width >= frameWidth || r.y + r.height >= frameHeight;
}

int64_t MicrosecondsBetween(const PlateResult& from, const PlateResult& to)
{
    return static_cast<int64_t>(to.timestampMicrosecond - from.timestampMicrosecond);
}

// A movement on the road: where it started and ended, and over how long.
struct RoadMove {
    Vec2 from, to;
    double seconds = 0;

    double Metres() const { return std::hypot(to.x - from.x, to.y - from.y); }
};

// A reading farther than this from the line through the others is of something else: a few times
// how far the readings scatter about it, and not under this many metres (a pixel or two afar).
constexpr double outlierScatters = 3, leastOutlierMetres = 0.25;
// The readings kept must span this share of the track's time, or the line is drawn from too short
// a stretch to carry to its ends.
constexpr double leastKeptSpan = 0.5;

double Median(std::vector<double> v)
{
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (v.size() % 2 == 1)
        return *mid;
    return (*mid + *std::max_element(v.begin(), mid)) / 2;
}

// A straight movement on the road: where it is at time 0 and how fast it goes.
struct RoadLine {
    Vec2 at0, velocity;

    Vec2 At(double t) const { return {at0.x + velocity.x * t, at0.y + velocity.y * t}; }
};

// Positions at times, the times not all alike.
struct RoadTrack {
    std::vector<Vec2> positions;
    std::vector<double> seconds;
};

// The slopes of at most this many positions' pairs are taken: a long track is thinned evenly.
constexpr std::size_t mostPairedPositions = 64;

// Theil-Sen: the median of the slopes between every two positions, each coordinate apart; a
// minority of stray positions moves it little.
std::optional<RoadLine> MedianLine(const RoadTrack& r)
{
    const std::size_t n = r.seconds.size(), step = (n + mostPairedPositions - 1) / mostPairedPositions;
    std::vector<double> vx, vy;
    for (std::size_t i = 0; i < n; i += step)
        for (std::size_t j = i + step; j < n; j += step) {
            const double dt = r.seconds[j] - r.seconds[i];
            if (dt != 0) {
                vx.push_back((r.positions[j].x - r.positions[i].x) / dt);
                vy.push_back((r.positions[j].y - r.positions[i].y) / dt);
            }
        }
    if (vx.empty())
        return std::nullopt;
    RoadLine line{{0, 0}, {Median(vx), Median(vy)}};
    std::vector<double> x0, y0;
    for (std::size_t i = 0; i < r.seconds.size(); ++i) {
        x0.push_back(r.positions[i].x - line.velocity.x * r.seconds[i]);
        y0.push_back(r.positions[i].y - line.velocity.y * r.seconds[i]);
    }
    line.at0 = {Median(x0), Median(y0)};
    return line;
}

// Least squares through the positions; none when their times are all alike.
std::optional<RoadLine> LeastSquaresLine(const RoadTrack& r)
{
    const double n = static_cast<double>(r.seconds.size());
    double t = 0, x = 0, y = 0;
    for (std::size_t i = 0; i < r.seconds.size(); ++i)
        t += r.seconds[i], x += r.positions[i].x, y += r.positions[i].y;
    t /= n, x /= n, y /= n;
    double tt = 0, tx = 0, ty = 0;
    for (std::size_t i = 0; i < r.seconds.size(); ++i) {
        const double dt = r.seconds[i] - t;
        tt += dt * dt, tx += dt * (r.positions[i].x - x), ty += dt * (r.positions[i].y - y);
    }
    if (!(tt > 0))
        return std::nullopt;
    const Vec2 velocity{tx / tt, ty / tt};
    return RoadLine{{x - velocity.x * t, y - velocity.y * t}, velocity};
}

double Span(const std::vector<double>& seconds)
{
    const auto [lo, hi] = std::minmax_element(seconds.begin(), seconds.end());
    return *hi - *lo;
}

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

    // The track's movement from its first reading to its last along the line fitted through its
    // readings' road positions, and the readings on that line.
    struct FittedTrack {
        RoadMove move;
        std::vector<PlateResult> kept;
    };

    // None when the readings are too few or too close in time for a line to say more than their ends.
    std::optional<FittedTrack> FitMove(const std::vector<PlateResult>& plates) const
    {
        if (plates.size() < 3)
            return std::nullopt;
        RoadTrack all;
        std::vector<const PlateResult*> sources;
        const auto firstUs = plates.front().timestampMicrosecond;
        for (const auto& p : plates)
            if (const auto road = Internal::MapPoint(toRoad, CentreOf(p))) {
                all.positions.push_back(*road);
                // Signed: readings need not come in the order of their times.
                all.seconds.push_back(static_cast<double>(static_cast<int64_t>(p.timestampMicrosecond - firstUs)) /
                                      1e6);
                sources.push_back(&p);
            }
        if (all.seconds.size() < 3 || all.seconds.size() != plates.size())
            return std::nullopt;
        const double span = Span(all.seconds);
        const auto median = MedianLine(all);
        if (!median || !(span > 0))
            return std::nullopt;
        std::vector<double> offsets;
        for (std::size_t i = 0; i < all.seconds.size(); ++i) {
            const Vec2 at = median->At(all.seconds[i]);
            offsets.push_back(std::hypot(all.positions[i].x - at.x, all.positions[i].y - at.y));
        }
        const double limit = std::max(leastOutlierMetres, outlierScatters * Median(offsets));
        RoadTrack inliers;
        std::vector<PlateResult> onLine;
        for (std::size_t i = 0; i < all.seconds.size(); ++i)
            if (offsets[i] <= limit) {
                inliers.positions.push_back(all.positions[i]);
                inliers.seconds.push_back(all.seconds[i]);
                onLine.push_back(*sources[i]);
            }
        if (inliers.seconds.size() < 2 || Span(inliers.seconds) < leastKeptSpan * span)
            return std::nullopt;
        const auto line = LeastSquaresLine(inliers);
        if (!line)
            return std::nullopt;
        const double last =
            static_cast<double>(static_cast<int64_t>(plates.back().timestampMicrosecond - firstUs)) / 1e6;
        return FittedTrack{RoadMove{line->At(0), line->At(last), 0}, std::move(onLine)};
    }

    SpeedEstimate Estimate(const TrackResult& track, uint64_t firstMs, uint64_t lastMs) const
    {
        // Readings cut by the picture's edge do not say where the plate is; the time between the
        // first and the last whole one is the caller's, less what the cut ones took at either end.
        std::vector<PlateResult> whole;
        for (const auto& p : track.plates)
            if (!CutByEdge(p, frameWidth, frameHeight))
                whole.push_back(p);
        if (whole.size() < 2)
            return {};
        const Vec2 first = CentreOf(whole.front()), last = CentreOf(whole.back());
        const double height = (whole.front().rect.height + whole.back().rect.height) / 2.0;
        if (std::hypot(last.x - first.x, last.y - first.y) < leastTravelInPlateHeights * height)
            return {};
        const int64_t headUs = MicrosecondsBetween(track.plates.front(), whole.front());
        const int64_t tailUs = MicrosecondsBetween(whole.back(), track.plates.back());
        firstMs = static_cast<uint64_t>(static_cast<int64_t>(firstMs) + headUs / 1000);
        lastMs = static_cast<uint64_t>(static_cast<int64_t>(lastMs) - tailUs / 1000);
        auto move = Move(first, last, firstMs, lastMs);
        if (!move)
            return {};
        const auto fitted = FitMove(whole);
        if (fitted) {
            move->from = fitted->move.from;
            move->to = fitted->move.to;
        }
        const auto& plates = fitted ? fitted->kept : whole;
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
                auto measured = Internal::MeasurePlateHeight(*camera, by, plates, travel, frameWidth, frameHeight);
                // No road vehicle carries its plate that high, and none below the road: the plate
                // is not of that size (or only a part of it was read).
                if (measured && (measured->metres > highestPlate || measured->metres < 0))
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
