#pragma once

#include <optional>
#include <vector>

#include "Config/DetectorConfig.h"
#include "VimoraNumbers/Types.h"

namespace LprVimora {

// The calibration area's corners in pixels, ordered top-left, top-right, bottom-right,
// bottom-left; none when the area has fewer than four points.
std::optional<std::vector<VimoraNumbers::PointF>> OrderCalibrationArea(const PointList& area, int32_t frameWidth,
                                                                       int32_t frameHeight);

// Observations speed estimation leaves out.
VimoraNumbers::SpeedEstimateExcludeRules SpeedExcludeRules();

} // namespace LprVimora
