#include "Image/FrameImage.h"

#include <opencv2/imgproc.hpp>

namespace VimoraNumbers::Internal {

namespace {

int BytesPerPixel(const Frame& frame)
{
    return frame.color == FrameColor::BGR ? 3 : 1;
}

cv::Mat Wrap(const Frame& frame)
{
    const int type = BytesPerPixel(frame) == 3 ? CV_8UC3 : CV_8UC1;
    // The SDK never writes into the host's pixels; OpenCV only lacks a const view.
    return cv::Mat(frame.height, frame.width, type, const_cast<uint8_t*>(frame.data), static_cast<size_t>(frame.step));
}

} // namespace

bool IsReadable(const Frame& frame)
{
    if (frame.data == nullptr || frame.device != FrameDevice::Host)
        return false;
    if (frame.color != FrameColor::BGR && frame.color != FrameColor::Native)
        return false;
    if (frame.width <= 0 || frame.height <= 0 || frame.width > maxFrameSide || frame.height > maxFrameSide)
        return false;
    return static_cast<int64_t>(frame.step) >= static_cast<int64_t>(frame.width) * BytesPerPixel(frame);
}

cv::Mat GreyOf(const Frame& frame, cv::Mat& scratch)
{
    if (!IsReadable(frame))
        return {};
    if (frame.color == FrameColor::Native)
        return Wrap(frame);
    cv::cvtColor(Wrap(frame), scratch, cv::COLOR_BGR2GRAY);
    return scratch;
}

cv::Mat BgrOf(const Frame& frame, cv::Mat& scratch)
{
    if (!IsReadable(frame))
        return {};
    if (frame.color == FrameColor::BGR)
        return Wrap(frame);
    cv::cvtColor(Wrap(frame), scratch, cv::COLOR_GRAY2BGR);
    return scratch;
}

} // namespace VimoraNumbers::Internal
