#pragma once

#include "OVN8/IContract.h"

namespace OVN8::MFF {

struct IMultimediaBuffer : IContract {
    virtual uint64_t GetTimeStamp() const = 0;
    virtual uint32_t GetSize() const = 0;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
};

// Planar YUV frame in CPU memory.
struct IPlanarBuffer : IMultimediaBuffer {
    virtual uint8_t* GetY() = 0;
    virtual uint8_t* GetU() = 0;
    virtual uint8_t* GetV() = 0;
    virtual uint32_t GetSizeY() const = 0;
    virtual uint32_t GetSizeU() const = 0;
    virtual uint32_t GetSizeV() const = 0;
    virtual int32_t GetStrideY() const = 0;
    virtual int32_t GetStrideU() const = 0;
    virtual int32_t GetStrideV() const = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
};

// NV12 frame in GPU memory: luma rows, then interleaved chroma at data + pitch * height.
struct ICompositeBuffer2 : IMultimediaBuffer {
    virtual uint8_t* GetData() = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetDevice() const = 0;
    virtual int32_t GetPitch() const = 0;
};

} // namespace OVN8::MFF
