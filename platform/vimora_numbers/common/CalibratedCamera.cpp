// Single-view calibration from a plane (Zhang's constraints with one homography): with square
// pixels and the principal point known, the images of the rectangle's two axes must be
// orthogonal and of equal length after undoing the focal length, which fixes the focal length;
// the rotation and the distance to the road follow.
#include "CalibratedCamera.h"

#include <algorithm>
#include <cmath>

namespace VimoraNumbers::Internal {

namespace {

// Bounds of what is taken for a real road camera; outside them the calibration is not trusted.
constexpr double minFocalShare = 0.2, maxFocalShare = 50; // of the frame's larger side
constexpr double minHeight = 1.5, maxHeight = 60;         // metres
constexpr double maxAxisMismatch = 0.1;                   // relative length or cosine between the axes

} // namespace

std::optional<CalibratedCamera> CalibratedCamera::FromRoadHomography(const Homography& roadToPicture, int frameWidth,
                                                                     int frameHeight)
{
    if (frameWidth <= 0 || frameHeight <= 0)
        return std::nullopt;
    CalibratedCamera camera;
    camera.cx = frameWidth / 2.0;
    camera.cy = frameHeight / 2.0;
    // Pixels measured from the centre in frame sizes keep the equations well scaled.
    const double scale = std::max(frameWidth, frameHeight);
    const auto& h = roadToPicture;
    Vec3 m[3];
    for (int c = 0; c < 3; ++c)
        m[c] = {(h[c] - camera.cx * h[6 + c]) / scale, (h[3 + c] - camera.cy * h[6 + c]) / scale, h[6 + c]};
    const double norm = std::sqrt(Dot(m[0], m[0]) + Dot(m[1], m[1]) + Dot(m[2], m[2]));
    if (!(norm > 0) || !std::isfinite(norm))
        return std::nullopt;
    for (auto& column : m)
        column = (1 / norm) * column;

    // In w = 1/focal²: a1 w + b1 = 0 (orthogonal axes), a2 w + b2 = 0 (equal lengths); least squares.
    const double a1 = m[0].x * m[1].x + m[0].y * m[1].y, b1 = m[0].z * m[1].z;
    const double a2 = m[0].x * m[0].x + m[0].y * m[0].y - m[1].x * m[1].x - m[1].y * m[1].y;
    const double b2 = m[0].z * m[0].z - m[1].z * m[1].z;
    const double denominator = a1 * a1 + a2 * a2;
    if (!(denominator > 1e-18))
        return std::nullopt;
    const double w = -(a1 * b1 + a2 * b2) / denominator;
    if (!(w > 0) || !std::isfinite(w))
        return std::nullopt;
    const double focal = 1 / std::sqrt(w);
    if (focal < minFocalShare || focal > maxFocalShare)
        return std::nullopt;

    const auto undo = [&](Vec3 v) { return Vec3{v.x / focal, v.y / focal, v.z}; };
    Vec3 across = undo(m[0]), along = undo(m[1]), origin = undo(m[2]);
    const double acrossLength = Norm(across), alongLength = Norm(along);
    if (!(acrossLength > 0) || !(alongLength > 0))
        return std::nullopt;
    if (std::abs(acrossLength / alongLength - 1) > maxAxisMismatch ||
        std::abs(Dot(across, along)) / (acrossLength * alongLength) > maxAxisMismatch)
        return std::nullopt;
    // One metre on the road; the rectangle's corner lies in front of the camera.
    double metre = 2 / (acrossLength + alongLength);
    if (origin.z < 0)
        metre = -metre;
    across = (1 / acrossLength) * across;
    along = (1 / alongLength) * along;
    origin = metre * origin;
    if (!(origin.z > 0))
        return std::nullopt;
    Vec3 up = Cross(across, along);
    up = (1 / Norm(up)) * up;
    // The camera (the origin of its own coordinates) is on the up side of the road.
    double aboveRoad = -Dot(up, origin);
    if (aboveRoad < 0) {
        up = -1 * up;
        aboveRoad = -aboveRoad;
    }
    if (aboveRoad < minHeight || aboveRoad > maxHeight || !std::isfinite(aboveRoad))
        return std::nullopt;

    camera.focal = focal * scale;
    camera.height = aboveRoad;
    camera.across = across;
    camera.along = Cross(up, across); // square to the others whatever the rounding
    camera.up = up;
    camera.tilt = std::asin(std::clamp(-up.z, -1.0, 1.0));
    camera.roll = std::atan2(up.x, -up.y);
    return camera;
}

std::optional<Vec3> CalibratedCamera::PointAtHeight(Vec2 pixel, double heightAboveRoad) const
{
    const Vec3 ray{(pixel.x - cx) / focal, (pixel.y - cy) / focal, 1};
    // Points at that level satisfy up . p = heightAboveRoad - height.
    const double rise = Dot(up, ray);
    const double drop = heightAboveRoad - height;
    if (!(drop < 0) || !(rise < 0))
        return std::nullopt;
    const Vec3 p = (drop / rise) * ray;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return std::nullopt;
    return p;
}

std::optional<Vec2> CalibratedCamera::Project(const Vec3& p) const
{
    if (!(p.z > 1e-6))
        return std::nullopt;
    return Vec2{cx + focal * p.x / p.z, cy + focal * p.y / p.z};
}

} // namespace VimoraNumbers::Internal
