#pragma once

#include <cstdint>
#include <memory>

#include "OVN8/Services.h"

#define OVN_CV_API __attribute__((visibility("default")))

namespace OvnCv {

// Packed output formats. Only BGR24, RGB24 and Grey8 are converted.
enum PixelFormat : int32_t {
    PixelFormatUnknown = 0,
    PixelFormatBgr24 = 1, // bytes B, G, R: the channel order of the GPU path
    PixelFormatRgb24 = 2, // bytes R, G, B
    PixelFormatBgra32 = 3,
    PixelFormatGrey8 = 4,
};

// Layout of the planar source frame.
enum SourceLayout : int32_t {
    SourceLayoutLuma = 4,   // Y only; converted as grey
    SourceLayoutYuv420 = 6, // U and V with half the luma's rows and columns
    SourceLayoutYuv422 = 7, // U and V with half the columns, all rows
};

enum MemoryType : int32_t { MemoryTypeHost = 0 };

enum ConvertResult : int32_t { ConvertOk = 0, ConvertBadArguments = -1, ConvertUnsupportedLayout = -2 };

namespace Utils {

// Converts planar BT.601 limited-range YUV into packed pixels of the target format
// chosen at creation. Not thread-safe per object; never allocates while converting.
class OVN_CV_API IYuvConverter {
public:
    virtual ~IYuvConverter() = default;

    // planes and strides hold Y, U, V. The output has the source size (no scaling):
    // outWidth and outHeight must equal width and height. Writes height rows of
    // width x bytes-per-pixel bytes, destinationStride apart. Grey output is the
    // luma expanded to full range, the same value the colour formats give a
    // neutral pixel. Returns a ConvertResult; on failure nothing is written.
    virtual int32_t Convert(int32_t sourceLayout, int32_t width, int32_t height, const int32_t* strides,
                            const uint8_t* const* planes, int32_t outWidth, int32_t outHeight,
                            int32_t destinationStride, uint8_t* destination) = 0;
};

// The library's shared state; keep it until every converter created with it is gone.
using LibraryHandle = std::shared_ptr<const void>;

struct CreatedConverter {
    std::unique_ptr<IYuvConverter> converter; // null when memory type or format is not supported
    LibraryHandle handle;
};

// Memory type 0 (host) only; target formats 1, 2 and 4.
OVN_CV_API CreatedConverter CreateYuvConverter(OVN8::ILogger* logger, int32_t memoryType, PixelFormat targetFormat);

} // namespace Utils
} // namespace OvnCv
