#include "Plates/PlateFinder.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace VimoraNumbers::Internal {

const std::vector<cv::Rect>& PlateFinder::Find(const cv::Mat& grey)
{
    candidates.clear();
    if (grey.cols < 16 || grey.rows < 8)
        return candidates;
    // Whole-number reduction keeps the area filter fast and exact.
    const int factor = std::max(1, (grey.cols + searchWidth - 1) / searchWidth);
    if (factor > 1)
        cv::resize(grey, small, {grey.cols / factor, grey.rows / factor}, 0, 0, cv::INTER_AREA);
    else
        small = grey;

    cv::Sobel(small, gradient, CV_8U, 1, 0, 3, 0.5, 0, cv::BORDER_REPLICATE);
    cv::Mat negative;
    cv::Sobel(small, negative, CV_8U, 1, 0, 3, -0.5, 0, cv::BORDER_REPLICATE);
    cv::max(gradient, negative, gradient);
    cv::threshold(gradient, mask, 40, 255, cv::THRESH_BINARY);
    static const cv::Mat joinCharacters = cv::getStructuringElement(cv::MORPH_RECT, {9, 3});
    static const cv::Mat dropSpeckles = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
    cv::morphologyEx(mask, closed, cv::MORPH_CLOSE, joinCharacters);
    cv::morphologyEx(closed, closed, cv::MORPH_OPEN, dropSpeckles);
    cv::findContours(closed, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);

    std::vector<std::pair<double, cv::Rect>> scored;
    for (const auto& contour : contours) {
        const cv::Rect box = cv::boundingRect(contour);
        if (box.height < 4 || box.width < 12 || box.height > small.rows / 3 || box.width > small.cols / 2)
            continue;
        const double aspect = static_cast<double>(box.width) / box.height;
        if (aspect < 1.3 || aspect > 9)
            continue;
        const double density = cv::countNonZero(mask(box)) / static_cast<double>(box.area());
        if (density < 0.2)
            continue;
        scored.emplace_back(density * box.area(), box);
    }
    std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [score, box] : scored) {
        if (candidates.size() >= maxCandidates)
            break;
        candidates.emplace_back(box.x * factor, box.y * factor, box.width * factor, box.height * factor);
    }
    return candidates;
}

} // namespace VimoraNumbers::Internal
