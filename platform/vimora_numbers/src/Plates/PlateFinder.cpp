#include "Plates/PlateFinder.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace VimoraNumbers::Internal {

void PlateFinder::Search(const cv::Mat& image, int factor, int minHeight, double maxShare)
{
    cv::Sobel(image, gradient, CV_8U, 1, 0, 3, 0.5, 0, cv::BORDER_REPLICATE);
    cv::Sobel(image, negative, CV_8U, 1, 0, 3, -0.5, 0, cv::BORDER_REPLICATE);
    cv::max(gradient, negative, gradient);
    cv::threshold(gradient, mask, 40, 255, cv::THRESH_BINARY);
    static const cv::Mat joinCharacters = cv::getStructuringElement(cv::MORPH_RECT, {9, 3});
    static const cv::Mat dropSpeckles = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
    cv::morphologyEx(mask, closed, cv::MORPH_CLOSE, joinCharacters);
    cv::morphologyEx(closed, closed, cv::MORPH_OPEN, dropSpeckles);
    cv::findContours(closed, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);

    for (const auto& contour : contours) {
        const cv::Rect box = cv::boundingRect(contour);
        if (box.height < std::max(4, minHeight) || box.width < 12 || box.height > image.rows * maxShare * 0.67 ||
            box.width > image.cols * maxShare)
            continue;
        const double aspect = static_cast<double>(box.width) / box.height;
        if (aspect < 1.3 || aspect > 9)
            continue;
        const double density = cv::countNonZero(mask(box)) / static_cast<double>(box.area());
        if (density < 0.2)
            continue;
        const cv::Rect full(box.x * factor, box.y * factor, box.width * factor, box.height * factor);
        scored.emplace_back(density * full.area(), full);
    }
}

const std::vector<cv::Rect>& PlateFinder::Find(const cv::Mat& grey)
{
    candidates.clear();
    scored.clear();
    if (grey.cols < 16 || grey.rows < 8)
        return candidates;
    // Whole-number reduction keeps the area filter fast and exact.
    const int factor = std::max(1, (grey.cols + searchWidth - 1) / searchWidth);
    if (factor > 1)
        cv::resize(grey, small, {grey.cols / factor, grey.rows / factor}, 0, 0, cv::INTER_AREA);
    else
        small = grey;
    Search(small, factor, 0, 0.5);
    // Close-up plates have characters too far apart to join at that size and may fill
    // most of the picture; a coarser copy joins them. Its boxes only add what the fine
    // search did not see whole: where a fine box covers much of a coarse one, the fine
    // box fits the plate closer.
    if (small.cols >= 2 * 160 && small.rows >= 2 * 40) {
        const std::size_t fine = scored.size();
        cv::resize(small, coarse, {small.cols / 2, small.rows / 2}, 0, 0, cv::INTER_AREA);
        Search(coarse, factor * 2, 10, 0.8);
        const auto seenFinely = [&](const std::pair<double, cv::Rect>& c) {
            return std::any_of(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(fine),
                               [&](const auto& f) { return (f.second & c.second).area() > 0.5 * c.second.area(); });
        };
        scored.erase(std::remove_if(scored.begin() + static_cast<std::ptrdiff_t>(fine), scored.end(), seenFinely),
                     scored.end());
        // Each candidate costs a reading; a frame rarely holds more than one close-up.
        std::sort(scored.begin() + static_cast<std::ptrdiff_t>(fine), scored.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        if (scored.size() > fine + maxCoarseCandidates)
            scored.resize(fine + maxCoarseCandidates);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& entry : scored) {
        if (candidates.size() >= maxCandidates)
            break;
        candidates.push_back(entry.second);
    }
    return candidates;
}

} // namespace VimoraNumbers::Internal
