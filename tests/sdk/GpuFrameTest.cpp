/*
 * Checks that frames marked as GPU are copied to the host and then give the same grey picture,
 * colour picture and plate reading as host pixels. DeviceImage uploads a picture to CUDA memory
 * and lends it out as a Frame; the second test instead marks host memory as GPU to reach the
 * copying path, and also covers video luma, a short pitch and an unknown device. The first test
 * needs a working CUDA device.
 */
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "Image/FrameImage.h"
#include "OvnGpu/NppFunctions.h"
#include "SdkTestSupport.h"

using namespace VimoraNumbers;
using namespace SdkTest;

namespace {

// A packed BGR picture in device memory (pitched as the GPU path allocates it).
class DeviceImage {
public:
    explicit DeviceImage(const cv::Mat& bgr)
        : pixels(nppiMalloc_8u_C3(bgr.cols, bgr.rows, &step)), width(bgr.cols), height(bgr.rows)
    {
        // If the upload fails, the memory is released at once, so Valid() covers both a failed
        // allocation and a failed copy.
        if (pixels != nullptr &&
            cudaMemcpy2D(pixels.get(), static_cast<size_t>(step), bgr.data, bgr.step, static_cast<size_t>(bgr.cols) * 3,
                         static_cast<size_t>(bgr.rows), cudaMemcpyHostToDevice) != cudaSuccess)
            pixels.reset();
    }
    bool Valid() const { return pixels != nullptr; }
    int Step() const { return step; }
    // The frame gets the bare device pointer and ownership stays here, so this object has to
    // outlive the use of its frames.
    Frame AsFrame(uint64_t label) const
    {
        return Frame(pixels.get(), width, height, step, FrameDevice::GPU, FrameColor::BGR, label, label * 1000);
    }

private:
    struct Free {
        void operator()(Npp8u* p) const { nppiFree(p); }
    };
    // Must stay declared before pixels. Members are initialised in declaration order, so step is
    // set to 0 first and nppiMalloc then writes the real pitch into it; the other way round the 0
    // would overwrite the pitch.
    int step = 0;
    std::unique_ptr<Npp8u, Free> pixels;
    int width, height;
};

TEST(GpuFrames, DevicePicturesAreCopiedToTheHostAndReadLikeHostOnes)
{
    std::mt19937 rng(5);
    const auto plate = SceneGen::RandomPlate(rng, "Germany");
    cv::Rect where;
    const cv::Mat bgr = SceneWithPlate(plate, {641, 359}, {200, 150}, 200, &where);
    const DeviceImage device(bgr);
    ASSERT_TRUE(device.Valid());
    // A row holds 641 * 3 = 1923 bytes. With a larger pitch, a copy that took the rows as
    // contiguous would come out skewed and fail the comparisons below.
    ASSERT_GT(device.Step(), bgr.cols * 3); // the row pitch is not the row width

    cv::Mat scratch, expected;
    cv::cvtColor(bgr, expected, cv::COLOR_BGR2GRAY);
    const cv::Mat grey = Internal::GreyOf(device.AsFrame(1), scratch);
    ASSERT_EQ(grey.size(), bgr.size());
    // BGR frames become grey by the plain OpenCV conversion, without the range spreading that
    // Native frames get in the next test.
    EXPECT_EQ(cv::norm(grey, expected, cv::NORM_INF), 0);
    const cv::Mat copy = Internal::BgrOf(device.AsFrame(1), scratch);
    ASSERT_EQ(copy.size(), bgr.size());
    EXPECT_EQ(cv::norm(copy, bgr, cv::NORM_INF), 0);

    auto detector = PlateDetector({PlateCountry::Germany});
    uint64_t label = 0;
    detector->pushFrame(device.AsFrame(40), label);
    const auto plates = detector->currentPlates();
    ASSERT_EQ(plates.size(), 1u);
    EXPECT_EQ(plates[0].text, plate.text);
    EXPECT_GE(IoU(plates[0].rect, where), 0.5);
}

TEST(GpuFrames, DeviceGreyPicturesAndBadPitchesAreHandled)
{
    cv::Mat grey(48, 64, CV_8U);
    cv::randu(grey, 0, 255);
    cv::Mat scratch;
    const Frame deviceGrey(grey.data, grey.cols, grey.rows, static_cast<int32_t>(grey.step), FrameDevice::GPU,
                           FrameColor::Native, 1, 1000);
    const cv::Mat copied = Internal::GreyOf(deviceGrey, scratch);
    ASSERT_EQ(copied.size(), grey.size());
    EXPECT_NE(copied.data, grey.data); // read from a host copy, never in place
    // Video luma is spread to full range: 16 is black, 235 white.
    cv::Mat spread;
    // With black at 16 and white at 235 the gain is 255 / 219 = 1.164, so a luma of 126 becomes
    // 110 * 1.164 = 128. convertTo saturates, so values below black end at 0 and those above white
    // at 255. The tolerance of 1 leaves room for different rounding.
    const double gain = 255.0 / (Internal::videoWhite - Internal::videoBlack);
    grey.convertTo(spread, CV_8U, gain, -Internal::videoBlack * gain);
    EXPECT_LE(cv::norm(copied, spread, cv::NORM_INF), 1);
    const uint8_t ends[] = {16, 235};
    const Frame blackAndWhite(ends, 2, 1, 2, FrameDevice::Host, FrameColor::Native, 1, 1000);
    const cv::Mat spreadEnds = Internal::GreyOf(blackAndWhite, scratch);
    EXPECT_EQ(spreadEnds.at<uint8_t>(0), 0);
    EXPECT_EQ(spreadEnds.at<uint8_t>(1), 255);

    // A pitch one byte shorter than the row cannot describe the picture, so the answer is an empty
    // matrix, not an exception.
    const Frame shortPitch(grey.data, grey.cols, grey.rows, grey.cols - 1, FrameDevice::GPU, FrameColor::Native, 1,
                           1000);
    EXPECT_TRUE(Internal::GreyOf(shortPitch, scratch).empty());
    const Frame unknownDevice(grey.data, grey.cols, grey.rows, grey.cols, static_cast<FrameDevice>(5),
                              FrameColor::Native, 1, 1000);
    EXPECT_TRUE(Internal::GreyOf(unknownDevice, scratch).empty());
}

} // namespace
