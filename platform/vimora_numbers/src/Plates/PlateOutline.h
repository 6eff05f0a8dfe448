#pragma once

#include <array>
#include <optional>

#include <opencv2/core.hpp>

namespace VimoraNumbers::Internal {

// The plate's own edges around a finder's box, which is loose by a tenth or so and more so in
// height: the outermost straight edges near each end of the box, upright. Corners top-left,
// top-right, bottom-right, bottom-left; none when an edge is not clear or the box is too near
// the frame's border to look around it.
std::optional<std::array<cv::Point2f, 4>> PlateOutline(const cv::Mat& grey, const cv::Rect2f& box);

} // namespace VimoraNumbers::Internal
