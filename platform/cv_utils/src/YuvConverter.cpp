/*
 * Turns planar YUV in host memory into packed BGR24 or RGB24 through libyuv, or into 8-bit grey
 * through a lookup table. CreateYuvConverter turns down other targets and gives each converter a
 * reference to one set of tables, built on first use and only read afterwards. Convert checks its
 * arguments before writing anything, then sends luma-only frames to ConvertLuma and the other
 * layouts either to libyuv or, for grey, to LumaToGrey, which ignores chroma.
 */
#include "OvnCv/YuvConverter.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include <libyuv/convert_argb.h>

namespace OvnCv::Utils {
namespace {

using PlanarToPacked = int (*)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int);

// Luma-only frames go through the 4:2:0 path with one neutral chroma row read
// again and again (stride 0), in strips as wide as that row covers.
constexpr int32_t kNeutralChromaBytes = 2048;
constexpr int32_t kLumaStripWidth = kNeutralChromaBytes * 2;

struct SharedTables {
    std::array<uint8_t, kNeutralChromaBytes> neutralChroma;
    std::array<uint8_t, 256> greyOfLuma;

    SharedTables()
    {
        // Must be filled before the conversion below, which reads it as both U and V.
        neutralChroma.fill(128);
        // Grey is whatever the colour path gives a neutral pixel, so grey and colour output agree.
        std::array<uint8_t, 256> ramp;
        for (int i = 0; i < 256; ++i)
            ramp[i] = static_cast<uint8_t>(i);
        std::array<uint8_t, 256 * 3> packed{};
        // Converts an image of 256 x 1 pixels in which pixel i has luma i, so one call yields the
        // whole table.
        libyuv::I420ToRGB24(ramp.data(), 256, neutralChroma.data(), 0, neutralChroma.data(), 0, packed.data(), 256 * 3,
                            256, 1);
        // Takes the middle byte of each pixel, for example byte 49 for luma 16; with neutral
        // chroma the three bytes are equal.
        for (int i = 0; i < 256; ++i)
            greyOfLuma[i] = packed[i * 3 + 1];
    }
};

class YuvConverter final : public IYuvConverter {
public:
    YuvConverter(std::shared_ptr<const SharedTables> sharedTables, PixelFormat format)
        : tables(std::move(sharedTables)), targetFormat(format)
    {
    }

    int32_t Convert(int32_t sourceLayout, int32_t width, int32_t height, const int32_t* strides,
                    const uint8_t* const* planes, int32_t outWidth, int32_t outHeight, int32_t destinationStride,
                    uint8_t* destination) override
    {
        // A positive width with strides[0] >= width also rules out zero and negative luma strides.
        // Negative heights, which libyuv takes as a request to flip the picture, never reach it.
        if (width <= 0 || height <= 0 || outWidth != width || outHeight != height || strides == nullptr ||
            planes == nullptr || planes[0] == nullptr || destination == nullptr || strides[0] < width)
            return ConvertBadArguments;
        // 64 bits because three bytes per pixel can pass the 32-bit limit: a width of 800000000
        // needs 2400000000.
        const int64_t bytesPerPixel = targetFormat == PixelFormatGrey8 ? 1 : 3;
        if (destinationStride < bytesPerPixel * width)
            return ConvertBadArguments;

        // Decided before any chroma entry is touched, so luma-only callers need just the first
        // element of planes and strides.
        if (sourceLayout == SourceLayoutLuma)
            return ConvertLuma(width, height, planes[0], strides[0], destinationStride, destination);
        if (sourceLayout != SourceLayoutYuv420 && sourceLayout != SourceLayoutYuv422)
            return ConvertUnsupportedLayout;

        // Rounded up, since an odd last column still has its own chroma sample: width 5 needs 3.
        const int32_t chromaWidth = (width + 1) / 2;
        if (planes[1] == nullptr || planes[2] == nullptr || strides[1] < chromaWidth || strides[2] < chromaWidth)
            return ConvertBadArguments;
        // Comes after the chroma check, so a 4:2:0 or 4:2:2 frame with missing chroma is refused
        // for grey output too.
        if (targetFormat == PixelFormatGrey8) {
            LumaToGrey(width, height, planes[0], strides[0], destinationStride, destination);
            return ConvertOk;
        }
        const PlanarToPacked convert =
            sourceLayout == SourceLayoutYuv420
                ? (targetFormat == PixelFormatBgr24 ? libyuv::I420ToRGB24 : libyuv::I420ToRAW)
                : (targetFormat == PixelFormatBgr24 ? libyuv::I422ToRGB24 : libyuv::I422ToRAW);
        // libyuv names formats by little-endian words: its RGB24 is B, G, R in memory, RAW is R, G, B.
        return convert(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], destination,
                       destinationStride, width, height) == 0
                   ? ConvertOk
                   : ConvertBadArguments;
    }

private:
    int32_t ConvertLuma(int32_t width, int32_t height, const uint8_t* luma, int32_t lumaStride,
                        int32_t destinationStride, uint8_t* destination) const
    {
        if (targetFormat == PixelFormatGrey8) {
            LumaToGrey(width, height, luma, lumaStride, destinationStride, destination);
            return ConvertOk;
        }
        // Neutral chroma makes R, G and B equal, so either byte order gives the same bytes.
        const uint8_t* neutral = tables->neutralChroma.data();
        // Width 5000 gives strips of 4096 and 904 pixels; the second starts at luma byte 4096 and
        // output byte 12288 of each row.
        for (int32_t left = 0; left < width; left += kLumaStripWidth) {
            const int32_t stripWidth = std::min(kLumaStripWidth, width - left);
            libyuv::I420ToRGB24(luma + left, lumaStride, neutral, 0, neutral, 0,
                                destination + static_cast<ptrdiff_t>(left) * 3, destinationStride, stripWidth, height);
        }
        return ConvertOk;
    }

    void LumaToGrey(int32_t width, int32_t height, const uint8_t* luma, int32_t lumaStride, int32_t destinationStride,
                    uint8_t* destination) const
    {
        const uint8_t* grey = tables->greyOfLuma.data();
        for (int32_t row = 0; row < height; ++row) {
            // Widened before multiplying, as row times stride can exceed 32 bits in large frames.
            const uint8_t* source = luma + static_cast<ptrdiff_t>(row) * lumaStride;
            uint8_t* target = destination + static_cast<ptrdiff_t>(row) * destinationStride;
            for (int32_t column = 0; column < width; ++column)
                target[column] = grey[source[column]];
        }
    }

    std::shared_ptr<const SharedTables> tables;
    PixelFormat targetFormat;
};

std::shared_ptr<const SharedTables> Tables()
{
    // Initialised once even when several threads arrive together; the static keeps its own
    // reference until the program ends.
    static const auto shared = std::make_shared<const SharedTables>();
    return shared;
}

} // namespace

CreatedConverter CreateYuvConverter(OVN8::ILogger* /*logger*/, int32_t memoryType, PixelFormat targetFormat)
{
    CreatedConverter created;
    // On refusal both members stay null, so callers must test converter before using it.
    if (memoryType != MemoryTypeHost ||
        (targetFormat != PixelFormatBgr24 && targetFormat != PixelFormatRgb24 && targetFormat != PixelFormatGrey8))
        return created;
    auto tables = Tables();
    created.converter = std::make_unique<YuvConverter>(tables, targetFormat);
    // Moved only after the converter has taken its copy; the other way round it would hold a null
    // table pointer.
    created.handle = std::move(tables);
    return created;
}

} // namespace OvnCv::Utils
