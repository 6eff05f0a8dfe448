/*
 * Feeds a detector frames whose strides or storage disagree with their declared size, checks the
 * refusal, then sends a good frame to show that it recovers. Planar cases run with
 * enableVehicleRecognition both off and on, composite ones only with it on. Odd-sized, padded,
 * luma-only and 4:2:2 frames guard the other side, against checks that are too strict.
 */
#include <functional>
#include <string>

#include "DetectorFixture.h"

namespace DetectorTests {
namespace {

// A frame whose planes do not hold what its geometry promises is refused with 10, logged,
// released, and never handed to the SDK or the converter; a sound frame after it is taken.
struct BadGeometry {
    // Becomes part of the generated test name, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    std::function<void(HostKit::PlanarBuffer&)> spoil;
};

class PlanarGeometryTest : public DetectorTest, public ::testing::WithParamInterface<std::tuple<BadGeometry, bool>> {};

TEST_P(PlanarGeometryTest, UnreadablePlanesAreRefused)
{
    const auto& [geometry, converting] = GetParam();
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("enableVehicleRecognition", converting), 0);
    const uint64_t t = WarmUp();
    // Read after the warm-up, so whatever that pushed is not charged to the bad frame.
    const int before = sdk.GetCounts().pushFrames;

    HostKit::PlanarBuffer buffer(320, 240, t);
    // The constructor builds planes that match the geometry, so the damage has to be done
    // afterwards.
    geometry.spoil(buffer);
    EXPECT_EQ(detector->Receive(&buffer), 10) << geometry.name;
    // A refused buffer still has to be given back, and exactly once.
    EXPECT_EQ(buffer.releases.load(), 1);
    EXPECT_EQ(sdk.GetCounts().pushFrames, before) << geometry.name;
    EXPECT_TRUE(host.logger.Contains("Unreadable frame planes. Width 320, height 240")) << geometry.name;

    EXPECT_EQ(Frame(t + 40, 320, 240), 0);
    EXPECT_EQ(sdk.GetCounts().pushFrames, before + 1);
}

// A sound 320x240 buffer has luma stride 320 with 76800 bytes, and chroma stride 160 with 19200
// bytes per plane. So 319 is one short, the resized luma is one byte short, and halving V leaves
// 9600. Stride 0x7fffffff times 240 rows does not fit in 32 bits, so the size check needs wider
// arithmetic.
const BadGeometry kBadPlanarGeometries[] = {
    {"NullLuma", [](auto& b) { b.y.clear(); }},
    {"LumaStrideBelowWidth", [](auto& b) { b.strideY = 319; }},
    {"NegativeLumaStride", [](auto& b) { b.strideY = -320; }},
    {"LumaShorterThanStrideTimesRows", [](auto& b) { b.y.resize(b.y.size() - 1); }},
    {"HugeLumaStride", [](auto& b) { b.strideY = 0x7fffffff; }},
    {"ChromaStrideBelowHalfWidth", [](auto& b) { b.strideU = b.strideV = 100; }},
    {"VShorterThanU", [](auto& b) { b.v.resize(b.v.size() / 2); }},
    {"VStrideBelowHalfWidth", [](auto& b) { b.strideV = 10; }},
};

// Eight geometries times two settings give 16 tests, with names such as NullLumaDirect and
// NullLumaConverting.
INSTANTIATE_TEST_SUITE_P(Planes, PlanarGeometryTest,
                         ::testing::Combine(::testing::ValuesIn(kBadPlanarGeometries), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Converting" : "Direct");
                         });

TEST_F(DetectorTest, LumaOnlyAndPaddedFramesAreStillTaken)
{
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("enableVehicleRecognition", true), 0);
    uint64_t t = WarmUp();
    // Odd sizes expose rounding errors: the padded frame below has 161x121 chroma in rows of 161 +
    // 32 = 193 bytes.
    HostKit::PlanarBuffer luma(321, 241, t, HostKit::ChromaLayout::LumaOnly);
    EXPECT_EQ(detector->Receive(&luma), 0);
    HostKit::PlanarBuffer padded(321, 241, t + 40, HostKit::ChromaLayout::Yuv420, 64);
    EXPECT_EQ(detector->Receive(&padded), 0);
    // Yuv422 keeps all 240 chroma rows where Yuv420 would have 120.
    HostKit::PlanarBuffer wide(320, 240, t + 80, HostKit::ChromaLayout::Yuv422);
    EXPECT_EQ(detector->Receive(&wide), 0);
}

struct BadComposite {
    const char* name;
    std::function<void(HostKit::CompositeBuffer&)> spoil;
};

class CompositeGeometryTest : public DetectorTest, public ::testing::WithParamInterface<BadComposite> {};

TEST_P(CompositeGeometryTest, UnreadableDeviceFramesAreRefused)
{
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("enableVehicleRecognition", true), 0);
    const uint64_t t = WarmUp();
    const int before = sdk.GetCounts().pushFrames;
    HostKit::CompositeBuffer buffer(320, 240, t);
    GetParam().spoil(buffer);
    EXPECT_EQ(detector->Receive(&buffer), 10) << GetParam().name;
    EXPECT_EQ(buffer.releases.load(), 1);
    EXPECT_EQ(sdk.GetCounts().pushFrames, before);

    HostKit::CompositeBuffer sound(320, 240, t + 40);
    EXPECT_EQ(detector->Receive(&sound), 0);
}

// Pitch 300 cannot hold a 320-pixel row. Swapping with an empty vector gives up the storage too,
// which clear() alone need not do. The last case keeps 76800 bytes, enough for luma but not for
// the 115200 that NV12 needs.
INSTANTIATE_TEST_SUITE_P(Device, CompositeGeometryTest,
                         ::testing::Values(BadComposite{"PitchBelowWidth", [](auto& b) { b.pitch = 300; }},
                                           BadComposite{"NoData", [](auto& b) { std::vector<uint8_t>().swap(b.data); }},
                                           BadComposite{"ShorterThanNv12", [](auto& b) { b.data.resize(320 * 240); }}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace DetectorTests
