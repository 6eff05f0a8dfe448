/*
 * Converts a planar frame, or a region of it, to packed BGR, RGB or grey through the OvnCv
 * library. The Convert overloads differ in where the pixels go: the internal buffer, a caller's
 * vector, or caller's memory with its own stride. They check the frame and region, record geometry
 * and stride, and let ConvertInto locate the planes. The returned flag tells whether the region
 * differs from the last recorded one. That geometry is shared state, so one converter must not
 * serve two calls at once.
 */
#include "FrameConverter.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "OVN8/ContractName.h"

namespace OVN8::Framework {

namespace {

// Called from the constructor's initializer list, so an unsupported format is rejected before the
// library is asked for a converter.
int32_t BytesPerPixelOf(OvnCv::PixelFormat format)
{
    switch (format) {
    case OvnCv::PixelFormatBgr24:
    case OvnCv::PixelFormatRgb24:
        return 3;
    case OvnCv::PixelFormatGrey8:
        return 1;
    default:
        throw std::runtime_error("Unsupported target format.");
    }
}

} // namespace

FrameConverter::FrameConverter(OVN8::ILogger* hostLogger, OvnCv::PixelFormat targetFormat)
    : bytesPerPixel(BytesPerPixelOf(targetFormat)), logger(hostLogger)
{
    auto created = OvnCv::Utils::CreateYuvConverter(logger, OvnCv::MemoryTypeHost, targetFormat);
    if (!created.converter)
        throw std::runtime_error("Colour conversion library refused the target format.");
    converter = std::move(created.converter);
    handle = std::move(created.handle);
}

FrameConverter::~FrameConverter()
{
    // The library's converter goes before the handle it was created with.
    converter.reset();
    handle.reset();
}

bool FrameConverter::Convert(OVN8::MFF::IMultimediaBuffer* frame, const Helper::Region& region)
{
    auto& planar = PlanarOf(frame);
    const Geometry geometry = GeometryOf(planar, region);
    // The two steps above may throw, and they come before any member changes, so a rejected frame
    // leaves the previous geometry and image in place.
    const bool changed = UpdateGeometry(geometry);
    stride = width * bytesPerPixel;
    SizeForImage(buffer, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                 static_cast<uint32_t>(bytesPerPixel));
    ConvertInto(planar, buffer.data());
    return changed;
}

bool FrameConverter::Convert(OVN8::MFF::IMultimediaBuffer* frame, std::vector<uint8_t>& out,
                             const Helper::Region& region)
{
    auto& planar = PlanarOf(frame);
    const Geometry geometry = GeometryOf(planar, region);
    // Drops an image left by the internal-buffer overload, which would no longer match the
    // recorded geometry.
    buffer.clear();
    const bool changed = UpdateGeometry(geometry);
    stride = width * bytesPerPixel;
    SizeForImage(out, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                 static_cast<uint32_t>(bytesPerPixel));
    ConvertInto(planar, out.data());
    return changed;
}

// destinationStride is in bytes: a BGR24 image 640 pixels wide needs at least 640 * 3 = 1920. The
// caller must provide memory for all rows, since only the stride can be checked.
bool FrameConverter::Convert(OVN8::MFF::IMultimediaBuffer* frame, uint8_t* destination, uint32_t destinationStride,
                             const Helper::Region& region)
{
    auto& planar = PlanarOf(frame);
    const Geometry geometry = GeometryOf(planar, region);
    // Rows narrower than the image would overwrite each other.
    if (destination == nullptr || destinationStride > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        int64_t{destinationStride} < int64_t{geometry.width} * bytesPerPixel)
        throw std::runtime_error("Invalid conversion destination.");
    buffer.clear();
    const bool changed = UpdateGeometry(geometry);
    stride = static_cast<int32_t>(destinationStride);
    ConvertInto(planar, destination);
    return changed;
}

OVN8::MFF::IPlanarBuffer& FrameConverter::PlanarOf(OVN8::MFF::IMultimediaBuffer* frame) const
{
    auto* planar = OVN8::QueryAs<OVN8::MFF::IPlanarBuffer>(frame);
    if (planar == nullptr)
        throw std::runtime_error("Unexpected buffer type, OVN8::MFF::IPlanarBuffer is expected.");
    return *planar;
}

FrameConverter::Geometry FrameConverter::GeometryOf(OVN8::MFF::IPlanarBuffer& planar,
                                                    const Helper::Region& region) const
{
    const int32_t frameWidth = planar.GetWidth();
    const int32_t frameHeight = planar.GetHeight();
    // A zero width or height means the full frame size, not what remains after the offset: on a
    // 640-wide frame, x = 10 with width 0 gives 650 > 640 and throws.
    const Geometry geometry{region.x, region.y, region.width == 0 ? frameWidth : region.width,
                            region.height == 0 ? frameHeight : region.height};
    // The library reads whatever it is pointed at: a region beyond the planes would read past them.
    if (geometry.left < 0 || geometry.top < 0 || geometry.width <= 0 || geometry.height <= 0 ||
        int64_t{geometry.left} + geometry.width > frameWidth || int64_t{geometry.top} + geometry.height > frameHeight)
        throw std::runtime_error("Region is outside the frame.");
    return geometry;
}

bool FrameConverter::UpdateGeometry(const Geometry& geometry)
{
    // A different destination stride alone does not count as a change.
    if (geometry.left == left && geometry.top == top && geometry.width == width && geometry.height == height)
        return false;
    left = geometry.left;
    top = geometry.top;
    width = geometry.width;
    height = geometry.height;
    return true;
}

void FrameConverter::ConvertInto(OVN8::MFF::IPlanarBuffer& planar, uint8_t* destination)
{
    const int32_t layout = SourceLayoutOf(planar);
    const int32_t strides[3] = {planar.GetStrideY(), planar.GetStrideU(), planar.GetStrideV()};
    const uint8_t* planes[3] = {planar.GetY(), planar.GetU(), planar.GetV()};
    if (planes[0] != nullptr)
        planes[0] += static_cast<ptrdiff_t>(top) * strides[0] + left;
    // A luma-only frame may have null chroma planes, so their pointers are left alone.
    if (layout != OvnCv::SourceLayoutLuma) {
        // 4:2:2 has a chroma row for each luma row, 4:2:0 one for every two. With left 6 and top
        // 10, chroma starts at byte 3 of row 10 or of row 5.
        const ptrdiff_t chromaRow = layout == OvnCv::SourceLayoutYuv422 ? top : top / 2;
        // Each chroma plane steps by its own stride; they are equal in every frame seen so far.
        planes[1] += left / 2 + chromaRow * strides[1];
        planes[2] += left / 2 + chromaRow * strides[2];
    }
    converter->Convert(layout, width, height, strides, planes, width, height, stride, destination);
}

int32_t SourceLayoutOf(OVN8::MFF::IPlanarBuffer& planar)
{
    const uint32_t sizeU = planar.GetSizeU();
    const int32_t strideU = planar.GetStrideU();
    // A U stride of 0 (or a missing V plane) cannot describe chroma: treat the frame as luma only.
    if (planar.GetU() == nullptr || sizeU == 0 || strideU <= 0 || planar.GetV() == nullptr)
        return OvnCv::SourceLayoutLuma;
    const uint32_t rowsU = sizeU / static_cast<uint32_t>(strideU);
    if (rowsU == 0)
        return OvnCv::SourceLayoutLuma;
    // The layout follows from luma rows per chroma row: 1080 / 1080 = 1 is 4:2:2 and 1080 / 540 =
    // 2 is 4:2:0. The tolerance absorbs odd heights, as 5 / 3 = 1.67 still counts as 4:2:0.
    // Exactly 1.5 fits neither test and ends as luma.
    const double ratio = static_cast<double>(planar.GetHeight()) / rowsU;
    if (std::abs(ratio - 1.0) < 0.5)
        return OvnCv::SourceLayoutYuv422;
    if (std::abs(ratio - 2.0) < 0.5)
        return OvnCv::SourceLayoutYuv420;
    return OvnCv::SourceLayoutLuma;
}

void SizeForImage(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint32_t bytesPerPixel)
{
    const uint64_t row = uint64_t{width} * bytesPerPixel;
    const uint64_t size = row * height;
    if (size > std::numeric_limits<uint32_t>::max())
        throw std::runtime_error("Frame is too large to convert.");
    // Has to come before the storage sum, where height - 1 would wrap for a height of 0.
    if (size == 0) {
        out.clear();
        return;
    }
    // The last row's end is rounded up to 32 bytes so vector code may run over it.
    const uint64_t storage = ((row + 31) & ~uint64_t{31}) + row * (height - 1);
    // Four rows of 30 bytes give a size of 120 and a storage of 32 + 90 = 122. Reserving before
    // the resize keeps the spare bytes allocated without counting them in size(), and a vector
    // that is already large enough is reused.
    if (out.capacity() < storage)
        out.reserve(storage);
    out.resize(size);
}

} // namespace OVN8::Framework
