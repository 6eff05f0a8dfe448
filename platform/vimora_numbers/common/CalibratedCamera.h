#pragma once

#include <cmath>
#include <optional>

#include "PlaneHomography.h"

namespace VimoraNumbers::Internal {

struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline Vec3 operator*(double k, Vec3 a)
{
    return {k * a.x, k * a.y, k * a.z};
}

inline double Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double Norm(Vec3 a)
{
    return std::sqrt(Dot(a, a));
}

// A pinhole camera with square pixels above a flat road, recovered from the picture of a
// rectangle of known size on the road. Camera coordinates: x right, y down, z along the view.
struct CalibratedCamera {
    double focal = 0;      // pixels
    double cx = 0, cy = 0; // principal point: the picture's centre
    double height = 0;     // metres above the road
    double tilt = 0;       // radians of the view below the horizontal
    double roll = 0;       // radians of the horizon's slant in the picture
    // The road's axes in camera coordinates: across and along are the rectangle's first and
    // second axes; up points away from the road, towards the camera's side of it.
    Vec3 across, along, up;

    // roadToPicture takes the rectangle's metres to pixels. None when the picture is not that of a
    // rectangle seen by such a camera (wrong corner order, skew, a view straight down).
    static std::optional<CalibratedCamera> FromRoadHomography(const Homography& roadToPicture, int frameWidth,
                                                              int frameHeight);

    // Where the ray through a pixel meets the level that lies heightAboveRoad over the road, in
    // camera coordinates; none when the ray does not come down to it in front of the camera.
    std::optional<Vec3> PointAtHeight(Vec2 pixel, double heightAboveRoad) const;

    // The pixel a point in camera coordinates falls on; none behind the camera.
    std::optional<Vec2> Project(const Vec3& p) const;
};

} // namespace VimoraNumbers::Internal
