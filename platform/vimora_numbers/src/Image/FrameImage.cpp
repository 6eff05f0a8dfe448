#include "Image/FrameImage.h"

#include <opencv2/imgproc.hpp>

#include "OvnGpu/NppFunctions.h"

namespace VimoraNumbers::Internal {

namespace {

int BytesPerPixel(const Frame& frame)
{
    return frame.color == FrameColor::BGR ? 3 : 1;
}

int TypeOf(const Frame& frame)
{
    return BytesPerPixel(frame) == 3 ? CV_8UC3 : CV_8UC1;
}

cv::Mat Wrap(const Frame& frame)
{
    // The SDK never writes into the host's pixels; OpenCV only lacks a const view.
    return cv::Mat(frame.height, frame.width, TypeOf(frame), const_cast<uint8_t*>(frame.data),
                   static_cast<size_t>(frame.step));
}

// The frame's pixels in host memory: host frames are wrapped, device frames copied
// into target. Empty when the copy fails.
cv::Mat HostPixels(const Frame& frame, cv::Mat& target)
{
    if (frame.device == FrameDevice::Host)
        return Wrap(frame);
    target.create(frame.height, frame.width, TypeOf(frame));
    const size_t rowBytes = static_cast<size_t>(frame.width) * BytesPerPixel(frame);
    if (cudaMemcpy2D(target.data, target.step, frame.data, static_cast<size_t>(frame.step), rowBytes,
                     static_cast<size_t>(frame.height), cudaMemcpyDeviceToHost) != cudaSuccess)
        return {};
    return target;
}

// The networks learnt full-range grey, which is also what a BGR frame gives: a native
// frame's video-range luma is spread into target.
cv::Mat FullRangeLuma(const Frame& frame, cv::Mat& target)
{
    static const cv::Mat table = [] {
        cv::Mat lut(1, 256, CV_8U);
        for (int v = 0; v < 256; ++v)
            lut.at<uint8_t>(v) = cv::saturate_cast<uint8_t>((v - videoBlack) * 255.0 / (videoWhite - videoBlack));
        return lut;
    }();
    thread_local cv::Mat staging; // device frames only
    const cv::Mat luma = HostPixels(frame, staging);
    if (luma.empty())
        return {};
    cv::LUT(luma, table, target);
    return target;
}

} // namespace

bool IsReadable(const Frame& frame)
{
    if (frame.data == nullptr)
        return false;
    if (frame.device != FrameDevice::Host && frame.device != FrameDevice::GPU)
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
        return FullRangeLuma(frame, scratch);
    // Device BGR needs a host copy before the conversion; kept per thread so that
    // steady video allocates nothing.
    thread_local cv::Mat staging;
    const cv::Mat bgr = HostPixels(frame, staging);
    if (bgr.empty())
        return {};
    cv::cvtColor(bgr, scratch, cv::COLOR_BGR2GRAY);
    return scratch;
}

cv::Mat BgrOf(const Frame& frame, cv::Mat& scratch)
{
    if (!IsReadable(frame))
        return {};
    if (frame.color == FrameColor::BGR)
        return HostPixels(frame, scratch);
    thread_local cv::Mat grey;
    if (FullRangeLuma(frame, grey).empty())
        return {};
    cv::cvtColor(grey, scratch, cv::COLOR_GRAY2BGR);
    return scratch;
}

} // namespace VimoraNumbers::Internal
