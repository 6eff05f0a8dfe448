/*
 * Checks the frame converter, which turns a planar frame or a region of it into packed pixels in
 * its own buffer, a caller's vector or a caller's memory. A successful Convert records the region
 * and stride it used and answers whether the geometry differs from the previous one. Some refusal
 * tests rely on this: they convert once, provoke errors, then expect false for the same frame.
 * Region output is compared with the matching part of a whole-frame conversion. The last tests
 * check how SizeForImage sizes and reserves a vector.
 */
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "FrameConverter.h"
#include "HostKit/Buffers.h"
#include "YuvColours.h"

using namespace FramesTest;
using OVN8::Framework::FrameConverter;
using OVN8::Framework::Helper::Region;

namespace {

// Every pixel its own colour, so that any shift of a plane shows.
void PaintGradient(HostKit::PlanarBuffer& frame)
{
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            frame.y[static_cast<size_t>(y) * frame.strideY + x] = static_cast<uint8_t>(16 + (x * 7 + y * 13) % 219);
    // A luma-only frame has no chroma to paint, and leaving here also avoids dividing by a U
    // stride that may be 0.
    if (frame.u.empty())
        return;
    const size_t rows = frame.u.size() / frame.strideU;
    // Paints U and V across the whole U stride, padding included, so the V stride must be at least
    // as wide.
    for (size_t row = 0; row < rows; ++row)
        for (int column = 0; column < frame.strideU; ++column) {
            frame.u[row * frame.strideU + column] = static_cast<uint8_t>(16 + (column * 29 + row * 5) % 224);
            frame.v[row * frame.strideV + column] = static_cast<uint8_t>(16 + (column * 11 + row * 31) % 224);
        }
    for (size_t row = 0; row < rows; ++row)
        for (int column = frame.strideU; column < frame.strideV; ++column)
            frame.v[row * frame.strideV + column] = static_cast<uint8_t>(16 + (column * 11 + row * 31) % 224);
}

// The vector is exactly the image, while its capacity covers a first row rounded up to 32 bytes
// plus the other rows at their real size: 11x3 at 1 byte needs size 33 and capacity 32 + 22 = 54.
// The height must be at least 1, as height - 1 would wrap at 0.
void ExpectStorageRule(const std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint32_t bytesPerPixel)
{
    const uint32_t row = width * bytesPerPixel;
    EXPECT_EQ(out.size(), row * height);
    EXPECT_GE(out.capacity(), ((row + 31) / 32 * 32) + row * (height - 1));
}

} // namespace

TEST(FrameConverter, AcceptsOnlyTargetFormatsOneTwoAndFour)
{
    for (int32_t format : {0, -1, 3, 5, 6, 255}) {
        try {
            FrameConverter converter(nullptr, static_cast<OvnCv::PixelFormat>(format));
            ADD_FAILURE() << "format " << format << " accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Unsupported target format.") << format;
        }
    }
    EXPECT_EQ(FrameConverter(nullptr, OvnCv::PixelFormatBgr24).GetBytesPerPixel(), 3);
    EXPECT_EQ(FrameConverter(nullptr, OvnCv::PixelFormatRgb24).GetBytesPerPixel(), 3);
    EXPECT_EQ(FrameConverter(nullptr, OvnCv::PixelFormatGrey8).GetBytesPerPixel(), 1);
    EXPECT_EQ(FrameConverter(nullptr, OvnCv::PixelFormatGrey8).GetReserved(), 0);
}

TEST(FrameConverter, RefusesBuffersThatAreNotPlanarAndChangesNothing)
{
    FrameConverter converter(nullptr, OvnCv::PixelFormatBgr24);
    HostKit::PlanarBuffer planar(32, 16);
    // Sets the remembered geometry to 32x16. The composite frame below is 64x32, so a size stored
    // before the type check would show up at the end.
    ASSERT_TRUE(converter.Convert(&planar, Region{}));
    HostKit::CompositeBuffer composite(64, 32);
    HostKit::PlainBuffer plain;
    std::vector<uint8_t> out;
    uint8_t destination[8];
    for (OVN8::MFF::IMultimediaBuffer* frame :
         std::initializer_list<OVN8::MFF::IMultimediaBuffer*>{&composite, &plain, nullptr}) {
        const char* expected = "Unexpected buffer type, OVN8::MFF::IPlanarBuffer is expected.";
        try {
            converter.Convert(frame, Region{});
            ADD_FAILURE();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), expected);
        }
        EXPECT_THROW(converter.Convert(frame, out, Region{}), std::runtime_error);
        EXPECT_THROW(converter.Convert(frame, destination, 8, Region{}), std::runtime_error);
    }
    EXPECT_EQ(converter.GetWidth(), 32);
    EXPECT_EQ(converter.GetHeight(), 16);
    // The same planar frame is still no change, so the refused calls left the geometry alone.
    EXPECT_FALSE(converter.Convert(&planar, Region{}));
}

TEST(FrameConverter, AnswersWhetherTheGeometryChanged)
{
    FrameConverter converter(nullptr, OvnCv::PixelFormatBgr24);
    HostKit::PlanarBuffer fullHd(1920, 1080);
    HostKit::PlanarBuffer small(640, 480);
    std::vector<uint8_t> out;
    struct Step {
        HostKit::PlanarBuffer* frame;
        Region region;
        bool changed;
    };
    // Each expectation is relative to the step before it. A zero height stands for the whole 1080
    // rows, so {2, 0, 100, 0} followed by {2, 0, 100, 1080} is no change.
    const Step steps[] = {
        {&fullHd, {}, true},
        {&fullHd, {}, false},
        {&fullHd, {0, 0, 1920, 1080}, false}, // zeros mean the frame's size
        {&small, {}, true},
        {&small, {}, false},
        {&fullHd, {}, true},
        {&fullHd, {2, 0, 100, 0}, true},
        {&fullHd, {2, 0, 100, 1080}, false},
        {&fullHd, {2, 2, 100, 1078}, true},
    };
    int index = 0;
    for (const Step& step : steps) {
        // The three forms share one geometry.
        bool changed = false;
        // The steps rotate through own buffer, vector and external memory, so a form that kept its
        // own geometry would answer wrongly: step 1 repeats step 0's frame through another form.
        switch (index % 3) {
        case 0:
            changed = converter.Convert(step.frame, step.region);
            break;
        case 1:
            changed = converter.Convert(step.frame, out, step.region);
            break;
        default:
            out.resize(static_cast<size_t>(1920) * 3 * 1080);
            changed = converter.Convert(step.frame, out.data(), 1920 * 3, step.region);
        }
        EXPECT_EQ(changed, step.changed) << "step " << index;
        ++index;
    }
    EXPECT_EQ(converter.GetLeft(), 2);
    EXPECT_EQ(converter.GetTop(), 2);
    EXPECT_EQ(converter.GetWidth(), 100);
    EXPECT_EQ(converter.GetHeight(), 1078);
}

TEST(FrameConverter, DecidesTheSourceLayoutFromTheChromaRows)
{
    struct Case {
        const char* name;
        HostKit::ChromaLayout chroma;
        int32_t height;
        int32_t forcedStrideU; // -1 keeps the frame's
        int32_t expected;
    };
    // The row count is the U plane's size divided by its stride. With 960-byte rows a 1920x1080
    // 4:2:0 plane has 518400 bytes; read at a stride of 1920 it has 270 rows, neither 540 nor
    // 1080, so the frame counts as luma only. A stride of 1 << 30 gives 0 rows.
    const Case cases[] = {
        {"4:2:0, 540 chroma rows for 1080", HostKit::ChromaLayout::Yuv420, 1080, -1, OvnCv::SourceLayoutYuv420},
        {"4:2:0, odd height", HostKit::ChromaLayout::Yuv420, 1081, -1, OvnCv::SourceLayoutYuv420},
        {"4:2:2, 1080 chroma rows", HostKit::ChromaLayout::Yuv422, 1080, -1, OvnCv::SourceLayoutYuv422},
        {"no U plane", HostKit::ChromaLayout::LumaOnly, 1080, -1, OvnCv::SourceLayoutLuma},
        {"U stride 0", HostKit::ChromaLayout::Yuv420, 1080, 0, OvnCv::SourceLayoutLuma},
        {"U stride negative", HostKit::ChromaLayout::Yuv420, 1080, -8, OvnCv::SourceLayoutLuma},
        {"a quarter of the rows", HostKit::ChromaLayout::Yuv420, 1080, 1920, OvnCv::SourceLayoutLuma},
        {"U plane shorter than one row", HostKit::ChromaLayout::Yuv420, 1080, 1 << 30, OvnCv::SourceLayoutLuma},
    };
    for (const Case& c : cases) {
        HostKit::PlanarBuffer frame(1920, c.height, 0, c.chroma);
        if (c.forcedStrideU != -1)
            frame.strideU = c.forcedStrideU;
        EXPECT_EQ(OVN8::Framework::SourceLayoutOf(frame), c.expected) << c.name;
    }
    HostKit::PlanarBuffer noV(64, 32);
    // Chroma needs both planes, so a good U plane alone does not make the frame 4:2:0.
    noV.v.clear();
    EXPECT_EQ(OVN8::Framework::SourceLayoutOf(noV), OvnCv::SourceLayoutLuma);
}

// A U stride of 0 with a real U plane is converted as grey instead of dividing by zero.
TEST(FrameConverter, ConvertsAFrameWithUStrideZeroAsGrey)
{
    FrameConverter converter(nullptr, OvnCv::PixelFormatBgr24);
    HostKit::PlanarBuffer frame(16, 8);
    frame.Fill(81, 90, 240); // red, were the chroma used
    frame.strideU = 0;
    ASSERT_TRUE(converter.Convert(&frame, Region{}));
    const uint8_t* pixels = converter.GetData();
    for (int i = 0; i < 16 * 8; ++i) {
        ASSERT_EQ(pixels[i * 3], pixels[i * 3 + 1]) << i;
        ASSERT_EQ(pixels[i * 3 + 1], pixels[i * 3 + 2]) << i;
    }
}

TEST(FrameConverter, ConvertsKnownColoursInEveryForm)
{
    FrameConverter converter(nullptr, OvnCv::PixelFormatBgr24);
    for (const auto& colour : KnownColours()) {
        HostKit::PlanarBuffer frame(6, 4, 0, HostKit::ChromaLayout::Yuv420, 4);
        frame.Fill(colour.yuv.y, colour.yuv.u, colour.yuv.v);
        std::vector<uint8_t> out;
        // Each 6 pixel row takes 18 of 32 bytes, leaving 14 that belong to the caller.
        std::vector<uint8_t> external(4 * 32, 0xAA);
        converter.Convert(&frame, Region{});
        const std::vector<uint8_t> own(converter.GetData(), converter.GetData() + 6 * 4 * 3);
        converter.Convert(&frame, out, Region{});
        converter.Convert(&frame, external.data(), 32, Region{});
        // The stride belongs to the latest call, here the external one with 32.
        EXPECT_EQ(converter.GetStride(), 32);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const uint8_t* inOut = &out[static_cast<size_t>(y) * 18 + x * 3];
                const uint8_t* inExternal = &external[static_cast<size_t>(y) * 32 + x * 3];
                EXPECT_NEAR(inOut[0], colour.bgr.b, 2) << colour.name;
                EXPECT_NEAR(inOut[1], colour.bgr.g, 2) << colour.name;
                EXPECT_NEAR(inOut[2], colour.bgr.r, 2) << colour.name;
                EXPECT_EQ(std::memcmp(inOut, inExternal, 3), 0) << colour.name;
                EXPECT_EQ(std::memcmp(inOut, &own[static_cast<size_t>(y) * 18 + x * 3], 3), 0) << colour.name;
            }
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(external[static_cast<size_t>(y) * 32 + 18], 0xAA) << "padding written on row " << y;
    }
}

// A region's output is the same as that part of the whole frame's: luma and chroma
// are offset consistently, by each plane's own stride.
TEST(FrameConverter, RegionIsTheMatchingPartOfTheWholeFrame)
{
    struct Case {
        const char* name;
        HostKit::ChromaLayout chroma;
        Region region;
        int32_t widerV; // bytes added to the V stride only
    };
    // The 4:2:0 regions start at even x and y, where a chroma sample begins. 4:2:2 has a chroma
    // row per luma row, so an odd y is fine, and luma alone may start at odd x and y.
    const Case cases[] = {
        {"4:2:0 at x 10, y 4", HostKit::ChromaLayout::Yuv420, {10, 4, 20, 12}, 0},
        {"4:2:0 reaching the corner", HostKit::ChromaLayout::Yuv420, {24, 16, 24, 16}, 0},
        {"4:2:0, V stride wider than U", HostKit::ChromaLayout::Yuv420, {10, 4, 20, 12}, 6},
        {"4:2:2 at an odd row", HostKit::ChromaLayout::Yuv422, {10, 3, 20, 12}, 0},
        {"luma only", HostKit::ChromaLayout::LumaOnly, {7, 5, 9, 3}, 0},
    };
    for (const Case& c : cases) {
        HostKit::PlanarBuffer frame(48, 32, 0, c.chroma, 10);
        if (c.widerV != 0) {
            // Rebuilds V with the same number of rows at the wider stride. The row count uses the
            // old stride, so strideV may only change afterwards, and the painting must follow
            // because this fills the plane with 128.
            frame.v.assign(frame.v.size() / frame.strideV * (frame.strideV + c.widerV), 128);
            frame.strideV += c.widerV;
        }
        PaintGradient(frame);
        FrameConverter converter(nullptr, OvnCv::PixelFormatBgr24);
        std::vector<uint8_t> whole;
        converter.Convert(&frame, whole, Region{});
        std::vector<uint8_t> part;
        converter.Convert(&frame, part, c.region);
        const int width = converter.GetWidth(), height = converter.GetHeight();
        ASSERT_EQ(part.size(), static_cast<size_t>(width) * height * 3) << c.name;
        // Both outputs are tightly packed, the whole one at 48 * 3 bytes per row. For the region
        // at x 10, y 4, row 0 must equal the bytes from (4 * 48 + 10) * 3 = 606 on.
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(&part[static_cast<size_t>(y) * width * 3],
                                  &whole[(static_cast<size_t>(y + c.region.y) * 48 + c.region.x) * 3], width * 3),
                      0)
                << c.name << " row " << y;
    }
}

TEST(FrameConverter, RefusesRegionsOutsideTheFrameAndChangesNothing)
{
    FrameConverter converter(nullptr, OvnCv::PixelFormatBgr24);
    HostKit::PlanarBuffer frame(64, 32);
    ASSERT_TRUE(converter.Convert(&frame, Region{}));
    // A zero size means the full frame size and not the rest of it: {1, 0, 0, 0} asks for 64
    // columns from x 1 and ends at 65, outside. {60, 0, 10, 10} ends at column 70 of 64, and {0,
    // 30, 10, 10} at row 40 of 32.
    const Region outside[] = {{-2, 0, 10, 10}, {0, -2, 10, 10}, {60, 0, 10, 10}, {0, 30, 10, 10},
                              {0, 0, -4, 10},  {0, 0, 10, -4},  {1, 0, 0, 0},    {0, 0, 65, 0}};
    std::vector<uint8_t> out;
    for (const Region& region : outside) {
        EXPECT_THROW(converter.Convert(&frame, region), std::runtime_error);
        EXPECT_THROW(converter.Convert(&frame, out, region), std::runtime_error);
    }
    HostKit::PlanarBuffer empty(0, 0);
    EXPECT_THROW(converter.Convert(&empty, Region{}), std::runtime_error);
    EXPECT_EQ(converter.GetWidth(), 64);
    EXPECT_EQ(converter.GetHeight(), 32);
    EXPECT_FALSE(converter.Convert(&frame, Region{}));
}

TEST(FrameConverter, RefusesDestinationsThatCannotHoldARow)
{
    FrameConverter converter(nullptr, OvnCv::PixelFormatBgr24);
    HostKit::PlanarBuffer frame(16, 8);
    std::vector<uint8_t> destination(16 * 3 * 8);
    // A BGR row of 16 pixels takes 48 bytes, so 47 is refused, and so is 0x80000000, which does
    // not fit a signed 32-bit stride.
    EXPECT_THROW(converter.Convert(&frame, nullptr, 48, Region{}), std::runtime_error);
    EXPECT_THROW(converter.Convert(&frame, destination.data(), 47, Region{}), std::runtime_error);
    EXPECT_THROW(converter.Convert(&frame, destination.data(), 0x80000000u, Region{}), std::runtime_error);
    // The refusals stored no geometry, so the first good call below still counts as a change.
    EXPECT_EQ(converter.GetWidth(), 0);
    EXPECT_TRUE(converter.Convert(&frame, destination.data(), 48, Region{}));
}

TEST(FrameConverter, SizesTheVectorAndReportsTheStride)
{
    FrameConverter converter(nullptr, OvnCv::PixelFormatBgr24);
    HostKit::PlanarBuffer frame(640, 480);
    std::vector<uint8_t> out;
    converter.Convert(&frame, out, Region{});
    EXPECT_EQ(out.size(), 640u * 480 * 3);
    ExpectStorageRule(out, 640, 480, 3);
    EXPECT_EQ(converter.GetStride(), 1920);

    FrameConverter grey(nullptr, OvnCv::PixelFormatGrey8);
    grey.Convert(&frame, out, Region{0, 0, 13, 7});
    EXPECT_EQ(out.size(), 13u * 7);
    EXPECT_EQ(grey.GetStride(), 13);
    grey.Convert(&frame, Region{});
    EXPECT_EQ(grey.GetStride(), 640);
}

TEST(FrameConverter, OwnBufferKeepsItsStorageBetweenFrames)
{
    FrameConverter converter(nullptr, OvnCv::PixelFormatBgr24);
    HostKit::PlanarBuffer big(320, 240);
    HostKit::PlanarBuffer small(64, 48);
    converter.Convert(&big, Region{});
    const uint8_t* storage = converter.GetData();
    // Going to a smaller frame and back must not move the buffer, so the storage of the largest
    // frame is kept.
    converter.Convert(&small, Region{});
    EXPECT_EQ(converter.GetData(), storage);
    converter.Convert(&big, Region{});
    EXPECT_EQ(converter.GetData(), storage);
}

TEST(SizeForImage, FollowsTheStorageRule)
{
    struct Case {
        uint32_t width, height, bytesPerPixel;
    };
    // 32x2 at 1 byte has a row that needs no rounding up; 7x1 at 3 bytes is a single 21 byte row
    // for which 32 are reserved.
    const Case cases[] = {{640, 480, 3}, {1, 1, 3}, {11, 3, 1}, {32, 2, 1}, {1920, 1080, 3}, {7, 1, 3}};
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        OVN8::Framework::SizeForImage(out, c.width, c.height, c.bytesPerPixel);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bytesPerPixel);
        ExpectStorageRule(out, c.width, c.height, c.bytesPerPixel);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t byte) { return byte == 0; }));
    }
}

TEST(SizeForImage, KeepsLargerStorageAndCarriesBytesIntoNewStorage)
{
    std::vector<uint8_t> out;
    out.reserve(10000);
    out.assign({1, 2, 3});
    const uint8_t* storage = out.data();
    OVN8::Framework::SizeForImage(out, 10, 10, 3);
    EXPECT_EQ(out.data(), storage);
    EXPECT_EQ(out.capacity(), 10000u);
    EXPECT_EQ(out.size(), 300u);

    std::vector<uint8_t> grown{7, 8, 9};
    // Cuts the storage down towards three bytes, so that 300 need new storage; the old bytes move
    // along and the rest is zero.
    grown.shrink_to_fit();
    OVN8::Framework::SizeForImage(grown, 10, 10, 3);
    // A row is 10 * 3 = 30 bytes: the first is rounded up to 32, the other nine are not, which
    // makes 302 for an image of 300.
    EXPECT_EQ(grown.capacity(), 32u + 30 * 9);
    ASSERT_EQ(grown.size(), 300u);
    EXPECT_EQ(grown[0], 7);
    EXPECT_EQ(grown[2], 9);
    EXPECT_EQ(grown[3], 0);
    EXPECT_EQ(grown[299], 0);
}

TEST(SizeForImage, EmptyImageNeedsNoStorage)
{
    std::vector<uint8_t> out{1, 2, 3};
    // With no width or no height the image has no bytes, and nothing near a full frame may be
    // reserved. ExpectStorageRule cannot check a height of 0, where its height - 1 would wrap.
    OVN8::Framework::SizeForImage(out, 0, 1080, 3);
    EXPECT_TRUE(out.empty());
    OVN8::Framework::SizeForImage(out, 1920, 0, 3);
    EXPECT_TRUE(out.empty());
    EXPECT_LT(out.capacity(), 1000u);
}
