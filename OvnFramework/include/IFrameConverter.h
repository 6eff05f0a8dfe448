#pragma once

#include <cstdint>
#include <vector>

#include "OVN8/Buffers.h"

namespace OVN8::Framework::Helper {

// Part of a frame to convert. A width or height of 0 means the frame's.
struct Region {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Turns a host planar YUV frame into packed pixels. Each Convert answers whether the
// geometry differs from the previous conversion.
class IFrameConverter {
public:
    virtual ~IFrameConverter() = default;

    // Into the converter's own buffer (GetData).
    virtual bool Convert(OVN8::MFF::IMultimediaBuffer* frame, const Region& region) = 0;
    // Into out, sized to the region; its storage covers the last row rounded up to 32 bytes.
    virtual bool Convert(OVN8::MFF::IMultimediaBuffer* frame, std::vector<uint8_t>& out, const Region& region) = 0;
    // Rows destinationStride apart at destination; the caller provides the memory.
    virtual bool Convert(OVN8::MFF::IMultimediaBuffer* frame, uint8_t* destination, uint32_t destinationStride,
                         const Region& region) = 0;

    virtual int32_t GetTop() const = 0;
    virtual int32_t GetLeft() const = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetBytesPerPixel() const = 0;
    virtual int32_t GetStride() const = 0;
    virtual const uint8_t* GetData() const = 0;
    // Kept for the interface's layout; always 0.
    virtual int32_t GetReserved() const = 0;
};

} // namespace OVN8::Framework::Helper
