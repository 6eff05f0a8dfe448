#pragma once

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>

namespace SceneGen {

// The fixed camera above the road. World metres: x across the road (right positive), y up from the road, z along it
// away from the camera.
struct RoadCamera {
    double focal = 0;    // pixels
    double height = 5.5; // metres above the road
    double tilt = 0;     // downwards, radians
    double cx = 0, cy = 0;

    double DepthOf(double y, double z) const { return (height - y) * std::sin(tilt) + z * std::cos(tilt); }

    cv::Point2f Project(double x, double y, double z) const
    {
        const double yc = (height - y) * std::cos(tilt) - z * std::sin(tilt);
        const double zc = std::max(0.1, DepthOf(y, z));
        return {static_cast<float>(cx + focal * x / zc), static_cast<float>(cy + focal * yc / zc)};
    }

    cv::Point2f Project(const cv::Point3d& p) const { return Project(p.x, p.y, p.z); }
};

} // namespace SceneGen
