/*
 * Builds in-memory video frames for tests in three shapes: separate Y, U and V planes, one block
 * with luma followed by interleaved chroma, and a plain buffer that answers only the base
 * contract. The constructors size the storage from the frame size plus padding or pitch and paint
 * it black (luma 16, chroma 128), and Fill repaints it, row padding included. What QueryContract
 * admits to is how a receiver tells the shapes apart.
 */
#include "HostKit/Buffers.h"

#include <algorithm>

#include "OVN8/ContractName.h"

namespace HostKit {

PlanarBuffer::PlanarBuffer(int32_t frameWidth, int32_t frameHeight, uint64_t time, ChromaLayout layout, int32_t padding)
    : width(frameWidth), height(frameHeight), timeStamp(time)
{
    // Padding widens the stride, not the width: 321 wide with 64 of padding gives strideY 385.
    strideY = width + padding;
    y.assign(static_cast<size_t>(strideY) * height, 16);
    // Both chroma vectors stay empty here, so GetSize counts luma alone and Fill has no chroma to
    // paint.
    if (layout == ChromaLayout::LumaOnly)
        return;
    // Rounding up keeps the last column and row of odd frames: 321x241 in Yuv420 gets 161x121
    // chroma.
    const int32_t chromaWidth = (width + 1) / 2;
    const int32_t chromaHeight = layout == ChromaLayout::Yuv420 ? (height + 1) / 2 : height;
    strideU = strideV = chromaWidth + padding / 2;
    u.assign(static_cast<size_t>(strideU) * chromaHeight, 128);
    v.assign(static_cast<size_t>(strideV) * chromaHeight, 128);
}

const void* PlanarBuffer::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::MFF::IPlanarBuffer, OVN8::MFF::IMultimediaBuffer>(this, typeName);
}

uint32_t PlanarBuffer::GetSize() const
{
    return static_cast<uint32_t>(y.size() + u.size() + v.size());
}

void PlanarBuffer::Fill(uint8_t luma, uint8_t cb, uint8_t cr)
{
    std::fill(y.begin(), y.end(), luma);
    std::fill(u.begin(), u.end(), cb);
    std::fill(v.begin(), v.end(), cr);
}

CompositeBuffer::CompositeBuffer(int32_t frameWidth, int32_t frameHeight, uint64_t time, int32_t rowPitch,
                                 int32_t deviceIndex)
    : width(frameWidth), height(frameHeight), timeStamp(time), pitch(rowPitch > 0 ? rowPitch : frameWidth),
      device(deviceIndex)
{
    const size_t chromaRows = static_cast<size_t>((height + 1) / 2);
    // For 320x240 with pitch 320 this is 320 * (240 + 120) = 115200 bytes.
    data.assign(static_cast<size_t>(pitch) * (static_cast<size_t>(height) + chromaRows), 128);
    std::fill(data.begin(), data.begin() + static_cast<long>(static_cast<size_t>(pitch) * height), 16);
}

const void* CompositeBuffer::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::MFF::ICompositeBuffer2, OVN8::MFF::IMultimediaBuffer>(this, typeName);
}

void CompositeBuffer::Fill(uint8_t luma, uint8_t cb, uint8_t cr)
{
    const size_t lumaBytes = static_cast<size_t>(pitch) * height;
    std::fill(data.begin(), data.begin() + static_cast<long>(lumaBytes), luma);
    // The bound i + 1 keeps the pair write inside the block when the chroma part has an odd
    // length.
    for (size_t i = lumaBytes; i + 1 < data.size(); i += 2) {
        data[i] = cb;
        data[i + 1] = cr;
    }
}

const void* PlainBuffer::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::MFF::IMultimediaBuffer>(this, typeName);
}

} // namespace HostKit
