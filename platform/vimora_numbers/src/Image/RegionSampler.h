#pragma once

#include <opencv2/core.hpp>

namespace VimoraNumbers::Internal {

// Cuts a region of a grey frame into a network's input window, smoothing first when it
// shrinks a lot so that fine texture does not alias; edges replicated. Keeps its scratch
// images between calls: one instance per network.
class RegionSampler {
public:
    // window: a CV_32F view of the input plane, filled with grey / 255.
    void Sample(const cv::Mat& grey, cv::Rect2f region, cv::Mat window);

private:
    cv::Mat blurred, sampled;
};

} // namespace VimoraNumbers::Internal
