/*
 * Shared helpers for the SDK tests: they wrap OpenCV pictures as frames, set up a plate detector
 * on the CPU, paste a rendered plate into a plain picture and score how well two boxes overlap. A
 * frame's label is treated as milliseconds and also yields its timestamp in microseconds. The box
 * reported for a pasted plate can be compared with a detected one through IoU.
 */
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Image/FrameImage.h"
#include "SceneGen/PlateRenderer.h"
#include "VimoraNumbers/VimoraNumbers.h"

namespace SdkTest {

// The frame is handed a bare pointer, which doesn't keep the Mat's pixels alive, so the caller
// must hold the Mat. The real step is passed because rows may be padded.
inline VimoraNumbers::Frame GreyFrame(const cv::Mat& grey, uint64_t label = 1000)
{
    return VimoraNumbers::Frame(grey.data, grey.cols, grey.rows, static_cast<int32_t>(grey.step),
                                VimoraNumbers::FrameDevice::Host, VimoraNumbers::FrameColor::Native, label,
                                label * 1000);
}

// The luma a host hands for a BGR picture: video range, black at 16 and white at 235.
inline cv::Mat VideoLuma(const cv::Mat& bgr)
{
    cv::Mat grey, luma;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    using VimoraNumbers::Internal::videoBlack, VimoraNumbers::Internal::videoWhite;
    // The scale is 219 / 255, so 0 becomes 16, 128 becomes 126 and 255 becomes 235.
    grey.convertTo(luma, CV_8U, (videoWhite - videoBlack) / 255.0, videoBlack);
    return luma;
}

// The width is in pixels but the step in bytes: a picture 1280 wide has a step of at least 3840.
inline VimoraNumbers::Frame BgrFrame(const cv::Mat& bgr, uint64_t label = 1000)
{
    return VimoraNumbers::Frame(bgr.data, bgr.cols, bgr.rows, static_cast<int32_t>(bgr.step),
                                VimoraNumbers::FrameDevice::Host, VimoraNumbers::FrameColor::BGR, label, label * 1000);
}

inline std::vector<VimoraNumbers::PlateCountry> AllCountries()
{
    std::vector<VimoraNumbers::PlateCountry> all;
    // This relies on the country values running from 0 without gaps up to the count.
    for (int c = 0; c < VimoraNumbers::PlateCountryCount; ++c)
        all.push_back(static_cast<VimoraNumbers::PlateCountry>(c));
    return all;
}

// The networks the build puts beside the SDK.
inline const char* NetworksDir()
{
    return OVN_NETWORKS_DIR;
}

// The result is null if the factory builds no detector; otherwise it is already prepared.
inline std::shared_ptr<VimoraNumbers::ILicensePlateDetector>
PlateDetector(const std::vector<VimoraNumbers::PlateCountry>& countries,
              const std::vector<VimoraNumbers::Polyline>& regions = {})
{
    using F = VimoraNumbers::VimoraRecognitionFactory;
    auto engine =
        F::buildInferenceEngine(countries, 0, NetworksDir(), "", VimoraNumbers::NNPreferredBackend::CPU, 0, true);
    auto detector = F::buildLicensePlateDetector(engine, 0, VimoraNumbers::RecognizerType::CPU, regions);
    if (detector)
        detector->prepare();
    return detector;
}

// A road-grey picture with the plate pasted front-on at the given place and width.
inline cv::Mat SceneWithPlate(const SceneGen::PlateSpec& plate, cv::Size size, cv::Point at, int plateWidth,
                              cv::Rect* where = nullptr)
{
    cv::Mat bgr(size, CV_8UC3, cv::Scalar(90, 95, 100));
    const cv::Mat image = SceneGen::RenderPlate(plate, 1.0);
    cv::Mat scaled;
    // One factor serves both axes, which keeps the plate's shape: an image of 520 x 112 pasted 130
    // wide becomes 28 high.
    const double f = static_cast<double>(plateWidth) / image.cols;
    cv::resize(image, scaled, {}, f, f, cv::INTER_AREA);
    // The box takes its size from the scaled image, so it matches the copied pixels exactly. It
    // must lie within the picture, or taking the region throws.
    const cv::Rect box(at, scaled.size());
    scaled.copyTo(bgr(box));
    if (where)
        *where = box;
    return bgr;
}

// Two 10 x 10 boxes shifted by 5 share 50 of 150, giving 1/3. Boxes that don't meet return 0
// before any division, which also covers two empty ones.
inline float IoU(const cv::Rect2f& a, const cv::Rect2f& b)
{
    const float inter = (a & b).area();
    return inter > 0 ? inter / (a.area() + b.area() - inter) : 0.f;
}

inline double IoU(const VimoraNumbers::Rect& a, const cv::Rect& b)
{
    // The SDK's rectangle is turned into OpenCV's for the intersection; holding the area as a
    // double keeps the division from being cut to an integer.
    const cv::Rect r(a.x, a.y, a.width, a.height);
    const double inter = (r & b).area();
    return inter > 0 ? inter / (r.area() + b.area() - inter) : 0;
}

} // namespace SdkTest
