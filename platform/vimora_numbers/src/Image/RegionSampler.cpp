/*
 * Smooths the part of a grey frame around a region when the region is more than twice the window's
 * size in either direction, then maps the region onto the window in one affine step and scales the
 * result to 0..1.
 */
#include "Image/RegionSampler.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace VimoraNumbers::Internal {

void RegionSampler::Sample(const cv::Mat& grey, cv::Rect2f region, cv::Mat window)
{
    const int width = window.cols, height = window.rows;
    cv::Mat source = grey;
    if (region.width > 2.f * width || region.height > 2.f * height) {
        // For a region 400 wide, a window 100 wide and a smaller ratio in height, sigma is 0.5 *
        // (4 - 1) = 1.5 and pad is 5 + 2 = 7.
        const double sigma = 0.5 * (std::max(region.width / width, region.height / height) - 1.0);
        const int pad = static_cast<int>(std::ceil(3 * sigma)) + 2;
        const int x0 = std::max(0, static_cast<int>(std::floor(region.x)) - pad);
        const int y0 = std::max(0, static_cast<int>(std::floor(region.y)) - pad);
        const int x1 = std::min(grey.cols, static_cast<int>(std::ceil(region.x + region.width)) + pad);
        const int y1 = std::min(grey.rows, static_cast<int>(std::ceil(region.y + region.height)) + pad);
        if (x1 > x0 && y1 > y0) {
            cv::GaussianBlur(grey(cv::Rect(x0, y0, x1 - x0, y1 - y0)), blurred, cv::Size(), sigma);
            source = blurred;
            region.x -= static_cast<float>(x0);
            region.y -= static_cast<float>(y0);
        }
    }
    const double sx = width / static_cast<double>(region.width), sy = height / static_cast<double>(region.height);
    const cv::Matx23d toInput(sx, 0, -region.x * sx, 0, sy, -region.y * sy);
    cv::warpAffine(source, sampled, toInput, cv::Size(width, height), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    // The result reaches the caller's plane only because window already has this size and type;
    // otherwise convertTo would allocate a new buffer.
    sampled.convertTo(window, CV_32F, 1.0 / 255);
}

} // namespace VimoraNumbers::Internal
