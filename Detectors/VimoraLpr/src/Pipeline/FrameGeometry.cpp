#include "Pipeline/FrameGeometry.h"

#include <cstdint>

#include "FrameConverter.h"
#include "OvnCv/YuvConverter.h"

namespace LprVimora {

namespace {

// A plane of `rows` rows of at least `rowBytes` bytes each, `stride` apart.
bool PlaneHolds(const uint8_t* plane, uint64_t size, int64_t stride, int64_t rowBytes, int64_t rows)
{
    return plane != nullptr && stride >= rowBytes && static_cast<uint64_t>(stride) * rows <= size;
}

} // namespace

bool IsReadable(OVN8::MFF::IPlanarBuffer& frame)
{
    const int64_t width = frame.GetWidth();
    const int64_t height = frame.GetHeight();
    if (!PlaneHolds(frame.GetY(), frame.GetSizeY(), frame.GetStrideY(), width, height))
        return false;
    // Chroma is read only when the planes describe it; the converter treats the rest as grey.
    const int32_t layout = OVN8::Framework::SourceLayoutOf(frame);
    if (layout == OvnCv::SourceLayoutLuma)
        return true;
    const int64_t chromaWidth = (width + 1) / 2;
    const int64_t chromaRows = layout == OvnCv::SourceLayoutYuv420 ? (height + 1) / 2 : height;
    return PlaneHolds(frame.GetU(), frame.GetSizeU(), frame.GetStrideU(), chromaWidth, chromaRows) &&
           PlaneHolds(frame.GetV(), frame.GetSizeV(), frame.GetStrideV(), chromaWidth, chromaRows);
}

bool IsReadable(OVN8::MFF::ICompositeBuffer2& frame)
{
    const int64_t width = frame.GetWidth();
    const int64_t height = frame.GetHeight();
    const int64_t pitch = frame.GetPitch();
    if (frame.GetData() == nullptr || pitch < width)
        return false;
    // Device buffers need not report their size; one that does is held to it (NV12: 1.5 rows per row).
    const uint64_t size = frame.GetSize();
    const uint64_t needed = static_cast<uint64_t>(pitch) * (height + (height + 1) / 2);
    return size == 0 || needed <= size;
}

} // namespace LprVimora
