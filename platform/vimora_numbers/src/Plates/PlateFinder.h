#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace VimoraNumbers::Internal {

// Finds boxes that may hold a plate: rows of dense vertical edges, searched on a
// reduced copy of the frame. Candidates are only hints; the reader decides.
class PlateFinder {
public:
    // Boxes in full-resolution pixels, most promising first, at most maxCandidates.
    const std::vector<cv::Rect>& Find(const cv::Mat& grey);

    static constexpr int searchWidth = 640;
    static constexpr std::size_t maxCandidates = 12;

private:
    cv::Mat small, gradient, mask, closed;
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Rect> candidates;
};

} // namespace VimoraNumbers::Internal
