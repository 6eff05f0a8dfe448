#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "SceneGen/RoadCamera.h"

namespace SceneGen {

// The street on both sides of the road: kerbs, paved pavements with gratings and covers, guard rails, bollards, signs,
// boards, cabinets, trees, shop fronts, brick and plastered walls, fences and hedges. All stand beyond the kerb, so
// they never reach the lanes, the vehicles or their plates; the same seed always gives the same street.
class Surroundings {
public:
    // Nothing is drawn nearer the centre line than this (metres): the lanes and their edge lines.
    static constexpr double laneLimit = 3.68;

    Surroundings(const RoadCamera& camera, cv::Size frame, uint32_t seed);

    // Draws over a frame whose road is already drawn.
    void DrawOnto(cv::Mat& bgr) const;

private:
    RoadCamera camera;
    cv::Size frame;
    uint32_t seed;
};

} // namespace SceneGen
