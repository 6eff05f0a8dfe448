/*
 * Feeds synthetic planar frames to the YUV converter and compares the pixels with known colours,
 * allowing a difference of 2 per channel. The conversions expected to succeed go through
 * ConvertWhole, which fills the target with 0xAA first, so a test can see which bytes were
 * written. One parameterised test covers layouts, odd sizes and target formats; the others cover
 * very wide grey frames, refused calls and refused converter types.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "HostKit/Buffers.h"
#include "OvnCv/YuvConverter.h"
#include "YuvColours.h"

using namespace FramesTest;
using OvnCv::PixelFormat;
using OvnCv::Utils::CreateYuvConverter;

namespace {

// One source layout and frame size; code is the number Convert receives and must agree with
// chroma, for example 6 for Yuv420 and 4 for LumaOnly.
struct LayoutCase {
    HostKit::ChromaLayout chroma;
    int32_t code;
    int32_t width;
    int32_t height;
};

// Full-range grey of a limited-range luma.
uint8_t GreyOf(uint8_t luma)
{
    // Stretches 16..235 to 0..255 and clamps what lies outside: 16 gives 0, 235 gives 255, and 81
    // gives 65 * 255 / 219 = 75.7, rounded to 76. The bounds are long because lround returns long
    // and std::clamp needs one type.
    return static_cast<uint8_t>(std::clamp(std::lround((luma - 16) * 255.0 / 219.0), 0L, 255L));
}

// Converts at the source size, without scaling. The target holds destinationStride bytes for each
// row, so the stride must cover a full output row; the converter's answer goes to result because
// the pixels are the return value.
std::vector<uint8_t> ConvertWhole(OvnCv::Utils::IYuvConverter& converter, int32_t layout, HostKit::PlanarBuffer& frame,
                                  int32_t destinationStride, int32_t& result)
{
    std::vector<uint8_t> out(static_cast<size_t>(destinationStride) * frame.height, 0xAA);
    const int32_t strides[3] = {frame.strideY, frame.strideU, frame.strideV};
    const uint8_t* planes[3] = {frame.GetY(), frame.GetU(), frame.GetV()};
    result = converter.Convert(layout, frame.width, frame.height, strides, planes, frame.width, frame.height,
                               destinationStride, out.data());
    return out;
}

} // namespace

// Four colours in the four quadrants, padded strides, every layout and target format.
class CvUtilsLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CvUtilsLayouts, QuadrantsComeOutInTheirColours)
{
    const LayoutCase param = GetParam();
    const auto& colours = KnownColours();
    const KnownColour quadrant[4] = {colours[2], colours[3], colours[4], colours[5]};
    HostKit::PlanarBuffer frame(param.width, param.height, 0, param.chroma, 6);
    // Division binds tighter than &, so each half is rounded down to an even number and no 2x2
    // chroma sample straddles two colours. A width of 7 gives 3, then 2; a height of 3 gives 1,
    // then 0, which leaves the upper quadrants empty.
    const int halfWidth = param.width / 2 & ~1, halfHeight = param.height / 2 & ~1;
    Paint(frame, 0, 0, halfWidth, halfHeight, quadrant[0].yuv);
    Paint(frame, halfWidth, 0, param.width - halfWidth, halfHeight, quadrant[1].yuv);
    Paint(frame, 0, halfHeight, halfWidth, param.height - halfHeight, quadrant[2].yuv);
    Paint(frame, halfWidth, halfHeight, param.width - halfWidth, param.height - halfHeight, quadrant[3].yuv);

    for (PixelFormat format : {OvnCv::PixelFormatBgr24, OvnCv::PixelFormatRgb24, OvnCv::PixelFormatGrey8}) {
        SCOPED_TRACE(format);
        auto created = CreateYuvConverter(nullptr, OvnCv::MemoryTypeHost, format);
        ASSERT_NE(created.converter, nullptr);
        const int bytesPerPixel = format == OvnCv::PixelFormatGrey8 ? 1 : 3;
        // Five spare bytes per row, so a converter that ignored the stride would shift each
        // following row; a 16 pixel BGR row takes 48 bytes of 53.
        const int32_t destinationStride = param.width * bytesPerPixel + 5;
        int32_t result = -99;
        const auto out = ConvertWhole(*created.converter, param.code, frame, destinationStride, result);
        ASSERT_EQ(result, OvnCv::ConvertOk);
        for (int y = 0; y < param.height; ++y)
            for (int x = 0; x < param.width; ++x) {
                // Adds 2 for the lower half and 1 for the right half: in the 16x8 frame, x 9 and y
                // 5 pick quadrant[3].
                const KnownColour& colour = quadrant[(y >= halfHeight ? 2 : 0) + (x >= halfWidth ? 1 : 0)];
                const uint8_t* pixel = &out[static_cast<size_t>(y) * destinationStride + x * bytesPerPixel];
                const uint8_t grey = GreyOf(colour.yuv.y);
                // A luma-only source carries no colour, so all three channels must show the scaled
                // luma.
                Bgr expected = param.code == OvnCv::SourceLayoutLuma ? Bgr{grey, grey, grey} : colour.bgr;
                if (format == OvnCv::PixelFormatGrey8) {
                    ASSERT_NEAR(pixel[0], grey, 2) << colour.name << " at " << x << "," << y;
                    continue;
                }
                if (format == OvnCv::PixelFormatRgb24)
                    std::swap(expected.b, expected.r);
                ASSERT_NEAR(pixel[0], expected.b, 2) << colour.name << " at " << x << "," << y;
                ASSERT_NEAR(pixel[1], expected.g, 2) << colour.name << " at " << x << "," << y;
                ASSERT_NEAR(pixel[2], expected.r, 2) << colour.name << " at " << x << "," << y;
            }
        // Bytes between rows belong to the caller.
        for (int y = 0; y < param.height; ++y)
            for (int pad = param.width * bytesPerPixel; pad < destinationStride; ++pad)
                ASSERT_EQ(out[static_cast<size_t>(y) * destinationStride + pad], 0xAA);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CvUtilsLayouts,
                         ::testing::Values(LayoutCase{HostKit::ChromaLayout::Yuv420, 6, 16, 8},
                                           LayoutCase{HostKit::ChromaLayout::Yuv420, 6, 7, 5},
                                           LayoutCase{HostKit::ChromaLayout::Yuv422, 7, 16, 8},
                                           LayoutCase{HostKit::ChromaLayout::Yuv422, 7, 9, 3},
                                           LayoutCase{HostKit::ChromaLayout::LumaOnly, 4, 16, 8}));

TEST(CvUtils, KnownColoursAreExactWithinTwo)
{
    auto created = CreateYuvConverter(nullptr, OvnCv::MemoryTypeHost, OvnCv::PixelFormatBgr24);
    for (const auto& colour : KnownColours()) {
        // The frame has one colour throughout, so checking the first pixel is enough; 12 is the
        // tight stride of 4 BGR pixels.
        HostKit::PlanarBuffer frame(4, 2);
        frame.Fill(colour.yuv.y, colour.yuv.u, colour.yuv.v);
        int32_t result = -99;
        const auto out = ConvertWhole(*created.converter, OvnCv::SourceLayoutYuv420, frame, 12, result);
        ASSERT_EQ(result, OvnCv::ConvertOk);
        EXPECT_NEAR(out[0], colour.bgr.b, 2) << colour.name;
        EXPECT_NEAR(out[1], colour.bgr.g, 2) << colour.name;
        EXPECT_NEAR(out[2], colour.bgr.r, 2) << colour.name;
    }
}

// Luma-only frames wider than the library's neutral chroma row are done in strips.
TEST(CvUtils, WideLumaOnlyFrameIsGreyAcrossStrips)
{
    auto created = CreateYuvConverter(nullptr, OvnCv::MemoryTypeHost, OvnCv::PixelFormatBgr24);
    HostKit::PlanarBuffer frame(9001, 2, 0, HostKit::ChromaLayout::LumaOnly);
    // Luma cycles through 16..235 along the buffer, so a strip read from the wrong column shows:
    // 10 columns off changes the grey by about 12, beyond the tolerance of 2.
    for (size_t i = 0; i < frame.y.size(); ++i)
        frame.y[i] = static_cast<uint8_t>(16 + i % 220);
    int32_t result = -99;
    const auto out = ConvertWhole(*created.converter, OvnCv::SourceLayoutLuma, frame, 9001 * 3, result);
    ASSERT_EQ(result, OvnCv::ConvertOk);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9001; ++x) {
            const uint8_t grey = GreyOf(frame.y[static_cast<size_t>(y) * 9001 + x]);
            const uint8_t* pixel = &out[(static_cast<size_t>(y) * 9001 + x) * 3];
            ASSERT_NEAR(pixel[0], grey, 2) << x;
            ASSERT_EQ(pixel[0], pixel[1]) << x;
            ASSERT_EQ(pixel[1], pixel[2]) << x;
        }
}

TEST(CvUtils, RefusesBadCallsWithoutWriting)
{
    auto created = CreateYuvConverter(nullptr, OvnCv::MemoryTypeHost, OvnCv::PixelFormatBgr24);
    HostKit::PlanarBuffer frame(8, 4);
    HostKit::PlanarBuffer lumaOnly(8, 4, 0, HostKit::ChromaLayout::LumaOnly);
    struct Case {
        const char* name;
        int32_t layout, width, height, outWidth, outHeight, destinationStride;
        bool nullY, nullDestination, noChroma;
        int32_t expected;
    };
    // Each row departs from a valid 8x4 call with stride 24 in one respect. Bad sizes are given
    // for source and output alike, so that those rows do not fail merely for asking to scale, and
    // 23 is one byte short of 8 * 3.
    const Case cases[] = {
        {"zero width", 6, 0, 4, 0, 4, 24, false, false, false, OvnCv::ConvertBadArguments},
        {"negative height", 6, 8, -4, 8, -4, 24, false, false, false, OvnCv::ConvertBadArguments},
        {"scaling asked", 6, 8, 4, 4, 2, 24, false, false, false, OvnCv::ConvertBadArguments},
        {"destination stride short", 6, 8, 4, 8, 4, 23, false, false, false, OvnCv::ConvertBadArguments},
        {"null luma", 6, 8, 4, 8, 4, 24, true, false, false, OvnCv::ConvertBadArguments},
        {"null destination", 6, 8, 4, 8, 4, 24, false, true, false, OvnCv::ConvertBadArguments},
        {"4:2:0 without chroma", 6, 8, 4, 8, 4, 24, false, false, true, OvnCv::ConvertBadArguments},
        {"unknown layout", 5, 8, 4, 8, 4, 24, false, false, false, OvnCv::ConvertUnsupportedLayout},
    };
    for (const Case& c : cases) {
        HostKit::PlanarBuffer& source = c.noChroma ? lumaOnly : frame;
        std::vector<uint8_t> out(24 * 4, 0xAA);
        const int32_t strides[3] = {source.strideY, source.strideU, source.strideV};
        const uint8_t* planes[3] = {c.nullY ? nullptr : source.GetY(), source.GetU(), source.GetV()};
        const int32_t result =
            created.converter->Convert(c.layout, c.width, c.height, strides, planes, c.outWidth, c.outHeight,
                                       c.destinationStride, c.nullDestination ? nullptr : out.data());
        EXPECT_EQ(result, c.expected) << c.name;
        // A refused call must leave the whole target as it was filled.
        EXPECT_EQ(std::count(out.begin(), out.end(), 0xAA), static_cast<long>(out.size())) << c.name;
    }
}

TEST(CvUtils, CreatesOnlyHostConvertersOfKnownFormats)
{
    for (int32_t format : {0, -1, 3, 5, 100})
        EXPECT_EQ(CreateYuvConverter(nullptr, OvnCv::MemoryTypeHost, static_cast<PixelFormat>(format)).converter,
                  nullptr)
            << format;
    // A known format does not help when the memory type is not the host's; the call answers with a
    // null converter rather than throwing.
    EXPECT_EQ(CreateYuvConverter(nullptr, 1, OvnCv::PixelFormatBgr24).converter, nullptr);
    for (PixelFormat format : {OvnCv::PixelFormatBgr24, OvnCv::PixelFormatRgb24, OvnCv::PixelFormatGrey8}) {
        auto created = CreateYuvConverter(nullptr, OvnCv::MemoryTypeHost, format);
        EXPECT_NE(created.converter, nullptr) << format;
        EXPECT_NE(created.handle, nullptr) << format;
    }
}
