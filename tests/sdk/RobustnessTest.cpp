/*
 * Pushes malformed, extreme and changing frames through the plate detector, the vehicle detector
 * and the vehicle recognizer, and expects no exception. The parameterised test builds one frame
 * from a table row and pushes it three times, handing the current plates on to the vehicle
 * detector. It then finalizes the tracks and puts the same frame to the recognizer. The other test
 * keeps one pair of detectors alive while the frame size changes, so whatever they hold from one
 * size meets the next.
 */
#include <vector>

#include <gtest/gtest.h>

#include "SdkTestSupport.h"

using namespace VimoraNumbers;
using namespace SdkTest;

namespace {

using F = VimoraRecognitionFactory;

// The step is given apart from the width so that a row can make the two contradict each other;
// what names the row in a failure message.
struct BadFrame {
    const char* what;
    int width, height, step;
    FrameDevice device;
    FrameColor color;
    bool nullData;
};

class OddFrames : public ::testing::TestWithParam<BadFrame> {};

// Every part of the SDK takes any frame without crashing or throwing.
TEST_P(OddFrames, AreTakenQuietly)
{
    const auto c = GetParam();
    // Negative values are clamped before they are multiplied, since as an unsigned size they would
    // become huge. The "wide rows" case gets 4096 * 57 = 233472 bytes, the "negative sizes" case
    // none.
    const std::size_t bytes = static_cast<std::size_t>(std::max(0, c.step)) * std::max(0, c.height);
    // At least one byte is kept so that data() points at something even for the empty frame; a
    // null pointer is left to the nullData case.
    std::vector<uint8_t> pixels(std::max<std::size_t>(bytes, 1), 128);
    const Frame frame(c.nullData ? nullptr : pixels.data(), c.width, c.height, c.step, c.device, c.color, 5, 5000);

    auto plates = PlateDetector(AllCountries());
    auto vehicles = F::buildVehicleDetector(F::buildVehicleInferenceEngine(0, "", "", NNPreferredBackend::CPU, 0, true),
                                            true, {}, {});
    auto recognizer = F::buildVehicleRecognizer(F::buildVehicleRecognizerInferenceEngine(
        0, "", "", BrandModelNeuralType::ForSngLight, NNPreferredBackend::CPU, 0, true));
    // The corners don't follow the frame's size, so in the smallest frames they lie partly or
    // wholly outside the picture.
    const std::vector<Point> corners = {{1, 1}, {9, 1}, {9, 3}, {1, 3}};
    EXPECT_NO_THROW({
        for (int i = 0; i < 3; ++i) {
            // The label is reset on each pass, so the 5 expected below must come from this very
            // push, even for a frame that holds nothing usable.
            uint64_t label = 0;
            plates->pushFrame(frame, label);
            EXPECT_EQ(label, 5u);
            vehicles->pushFrame(frame, plates->currentPlates(), label);
        }
        plates->unfinalizedTracks();
        plates->finalizeTracks();
        vehicles->finalizeTracks();
        recognizer->vehicleRectByPlate(frame, corners, 0, PlateCountry::Other, false, RussianNumberType::Unknown);
        recognizer->brandModel(frame, {0, 0, c.width, c.height}, PlateCountry::Other);
        recognizer->color(frame, {0, 0, c.width, c.height});
        recognizer->headlights(frame, corners, 0, PlateCountry::Other, false, RussianNumberType::Unknown, 0.5f, 0.95f,
                               0.6f);
    }) << c.what;
    // The pixels are a flat 128 or absent, so a plate reported here would be made up.
    EXPECT_TRUE(plates->currentPlates().empty()) << c.what;
}

// The short step gives a buffer of 320 * 480 = 153600 bytes, half of what 640 x 480 pixels need,
// so code that trusts the width would read past its end.
INSTANTIATE_TEST_SUITE_P(
    Frames, OddFrames,
    ::testing::Values(BadFrame{"empty", 0, 0, 0, FrameDevice::Host, FrameColor::Native, false},
                      BadFrame{"no pixels", 640, 480, 640, FrameDevice::Host, FrameColor::Native, true},
                      BadFrame{"one pixel", 1, 1, 1, FrameDevice::Host, FrameColor::Native, false},
                      BadFrame{"tiny colour", 3, 2, 9, FrameDevice::Host, FrameColor::BGR, false},
                      BadFrame{"odd sizes", 1001, 333, 1001, FrameDevice::Host, FrameColor::Native, false},
                      BadFrame{"wide rows", 101, 57, 4096, FrameDevice::Host, FrameColor::BGR, false},
                      BadFrame{"step shorter than a row", 640, 480, 320, FrameDevice::Host, FrameColor::Native, false},
                      BadFrame{"negative sizes", -640, -480, 640, FrameDevice::Host, FrameColor::Native, false},
                      BadFrame{"too large to be video", 20000, 2, 20000, FrameDevice::Host, FrameColor::Native, false},
                      BadFrame{"one row", 4000, 1, 4000, FrameDevice::Host, FrameColor::Native, false},
                      BadFrame{"GPU memory", 64, 64, 64, FrameDevice::GPU, FrameColor::Native, false},
                      BadFrame{"unknown colour", 64, 64, 64, FrameDevice::Host, static_cast<FrameColor>(7), false}));

TEST(Robustness, FrameSizeChangesMidStream)
{
    auto plates = PlateDetector(AllCountries());
    auto vehicles = F::buildVehicleDetector(F::buildVehicleInferenceEngine(0, "", "", NNPreferredBackend::CPU, 0, true),
                                            true, {}, {});
    uint64_t label = 0;
    // The sizes shrink, grow and shrink again, with odd ones among them, so buffers fitted to the
    // previous frame would be wrong in either direction.
    for (const cv::Size size : {cv::Size(1920, 1080), cv::Size(320, 240), cv::Size(1281, 721), cv::Size(17, 9)}) {
        cv::Mat grey(size, CV_8U, cv::Scalar(90));
        cv::randu(grey, 0, 255);
        EXPECT_NO_THROW(plates->pushFrame(GreyFrame(grey), label));
        // The plate list is empty here, so the vehicle detector is exercised on the frame alone.
        EXPECT_NO_THROW(vehicles->pushFrame(GreyFrame(grey), {}, label));
    }
}

} // namespace
