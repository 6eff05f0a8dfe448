// Speed through a calibrated road area: a homography maps picture points onto the
// area's plane in metres; speed is the distance between the first and last observed
// positions over the time between them.
#include <algorithm>
#include <array>
#include <cmath>

#include "VimoraNumbers/VimoraNumbers.h"

namespace VimoraNumbers {

namespace {

using Homography = std::array<double, 9>;

struct Vec2 {
    double x = 0;
    double y = 0;
};

// Solves the 8x8 system of a four-point homography by Gaussian elimination with
// partial pivoting; false when the points are degenerate.
bool SolveHomography(const std::array<Vec2, 4>& from, const std::array<Vec2, 4>& to, Homography& h)
{
    double a[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = from[i].x, y = from[i].y, u = to[i].x, v = to[i].y;
        double* r0 = a[2 * i];
        double* r1 = a[2 * i + 1];
        r0[0] = x, r0[1] = y, r0[2] = 1, r0[6] = -u * x, r0[7] = -u * y, r0[8] = u;
        r1[3] = x, r1[4] = y, r1[5] = 1, r1[6] = -v * x, r1[7] = -v * y, r1[8] = v;
    }
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        if (std::abs(a[pivot][col]) < 1e-9)
            return false;
        std::swap(a[col], a[pivot]);
        for (int r = 0; r < 8; ++r) {
            if (r == col)
                continue;
            const double f = a[r][col] / a[col][col];
            for (int c = col; c < 9; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    for (int i = 0; i < 8; ++i)
        h[i] = a[i][8] / a[i][i];
    h[8] = 1;
    return std::all_of(h.begin(), h.end(), [](double v) { return std::isfinite(v); });
}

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

} // namespace

struct VehicleVelocity::Impl {
    bool ready = false;
    Homography toPlane{};
    SpeedEstimateExcludeRules rules;

    // The picture point on the plane, in metres; false beyond the horizon.
    bool Map(Vec2 p, Vec2& out) const
    {
        const double w = toPlane[6] * p.x + toPlane[7] * p.y + toPlane[8];
        if (w <= 1e-9)
            return false;
        out = {(toPlane[0] * p.x + toPlane[1] * p.y + toPlane[2]) / w,
               (toPlane[3] * p.x + toPlane[4] * p.y + toPlane[5]) / w};
        return std::isfinite(out.x) && std::isfinite(out.y);
    }

    double Speed(const Rect& first, const Rect& last, uint64_t firstMs, uint64_t lastMs) const
    {
        if (!ready || lastMs <= firstMs)
            return 0;
        const double ms = static_cast<double>(lastMs - firstMs);
        const Vec2 a{first.x + first.width / 2.0, first.y + first.height / 2.0};
        const Vec2 b{last.x + last.width / 2.0, last.y + last.height / 2.0};
        if (rules.enabled) {
            if (std::hypot(b.x - a.x, b.y - a.y) < rules.minMovementPixels)
                return 0;
            if (rules.maxDurationMs > 0 && ms > static_cast<double>(rules.maxDurationMs))
                return 0;
        }
        Vec2 pa, pb;
        if (!Map(a, pa) || !Map(b, pb))
            return 0;
        const double speed = std::hypot(pb.x - pa.x, pb.y - pa.y) / (ms / 1000.0);
        if (!std::isfinite(speed))
            return 0;
        if (rules.enabled && rules.maxSpeedMetersPerSecond > 0 && speed > rules.maxSpeedMetersPerSecond)
            return 0;
        return speed;
    }
};

VehicleVelocity::VehicleVelocity() : impl(std::make_unique<Impl>()) {}

VehicleVelocity::~VehicleVelocity() = default;

bool VehicleVelocity::InitWithRect(const std::vector<PointF>& points, float areaWidth, float areaHeight,
                                   int32_t frameWidth, int32_t frameHeight, SpeedEstimateExcludeRules rules)
{
    impl->ready = false;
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
    const std::array<Vec2, 4> plane = {Vec2{0, 0}, Vec2{areaWidth, 0}, Vec2{areaWidth, areaHeight},
                                       Vec2{0, areaHeight}};
    if (!SolveHomography(picture, plane, impl->toPlane))
        return false;
    // Every corner must land in front of the camera, or the mapping is folded.
    for (const auto& p : picture) {
        Vec2 out;
        if (!impl->Map(p, out))
            return false;
    }
    impl->ready = true;
    return true;
}

double VehicleVelocity::CalculateSpeed(const TrackResult& track, uint64_t firstMs, uint64_t lastMs)
{
    if (track.plates.size() < 2)
        return 0;
    return impl->Speed(track.plates.front().rect, track.plates.back().rect, firstMs, lastMs);
}

double VehicleVelocity::CalculateSpeed(const VehicleTrack& track, uint64_t firstMs, uint64_t lastMs)
{
    if (track.vehicles.size() < 2)
        return 0;
    // The lower edge of a vehicle's box is nearest the road.
    auto bottom = [](const Rect& r) { return Rect{r.x, r.y + r.height, r.width, 0}; };
    return impl->Speed(bottom(track.vehicles.front().rect), bottom(track.vehicles.back().rect), firstMs, lastMs);
}

} // namespace VimoraNumbers
