#pragma once

#include <utility>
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
    static constexpr std::size_t maxCoarseCandidates = 2; // of those, found only on the coarser copy

private:
    // Adds the plate-like boxes of a reduced copy (factor: its reduction) to scored; a box
    // may take at most maxShare of the copy's width and two thirds of that of its height.
    void Search(const cv::Mat& image, int factor, int minHeight, double maxShare);

    cv::Mat small, coarse, gradient, negative, mask, closed;
    std::vector<std::pair<double, cv::Rect>> scored;
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Rect> candidates;
};

} // namespace VimoraNumbers::Internal
