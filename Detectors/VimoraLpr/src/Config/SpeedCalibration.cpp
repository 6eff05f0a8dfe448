/*
 * Prepares what speed estimation is set up with: the calibration corners in pixels and in a fixed
 * order, and the limits for observations to exclude.
 */
#include "Config/SpeedCalibration.h"

#include <algorithm>
#include <utility>

namespace LprVimora {

std::optional<std::vector<VimoraNumbers::PointF>> OrderCalibrationArea(const PointList& area, int32_t frameWidth,
                                                                       int32_t frameHeight)
{
    if (area.size() < 4)
        return std::nullopt;
    std::vector<VimoraNumbers::PointF> points;
    points.reserve(area.size());
    for (const auto& point : area)
        points.push_back({static_cast<float>(frameWidth * point.x), static_cast<float>(frameHeight * point.y)});
    // Sorting by height puts the two upper points first. For (0,10), (10,0), (0,0), (10,10) the
    // swaps then give (0,0), (10,0), (10,10), (0,10).
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
    if (points[0].x > points[1].x)
        std::swap(points[0], points[1]);
    if (points[2].x < points[3].x)
        std::swap(points[2], points[3]);
    // Of more than four points, the four highest in the picture remain.
    points.resize(4);
    return points;
}

VimoraNumbers::SpeedEstimateExcludeRules SpeedExcludeRules()
{
    VimoraNumbers::SpeedEstimateExcludeRules rules;
    rules.enabled = true;
    rules.minMovementPixels = 4.0f;
    rules.maxSpeedMetersPerSecond = 100;
    rules.maxDurationMs = 100000;
    return rules;
}

} // namespace LprVimora
