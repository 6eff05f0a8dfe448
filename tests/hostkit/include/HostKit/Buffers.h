/*
 * Frames that a test hands to the plug-in in place of a host's: planar YUV, NV12, and one that is
 * neither. Reference counting is only tallied: AddRef and Release raise separate counters and free
 * nothing, so the test must keep a frame alive for as long as the plug-in may use it. The getters
 * read public fields, so a test can change a size, stride or plane directly and the next call
 * reports it.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "OVN8/Contracts.h"

namespace HostKit {

// In 4:2:0 chroma is halved in both directions, in 4:2:2 only in width: a 640x480 picture has
// 320x240 or 320x480 samples in each chroma plane.
enum class ChromaLayout { Yuv420, Yuv422, LumaOnly };

// A planar YUV frame in host memory that counts AddRef and Release calls. The
// plug-in never frees it; the test owns it.
class PlanarBuffer final : public OVN8::MFF::IPlanarBuffer {
public:
    PlanarBuffer(int32_t width, int32_t height, uint64_t timeStamp = 0, ChromaLayout layout = ChromaLayout::Yuv420,
                 int32_t padding = 0);

    using OVN8::MFF::IPlanarBuffer::QueryContract;
    // Declaring this overload hides the base's others of the same name, so the using line above
    // has to stay.
    const void* QueryContract(const char* typeName) const override;
    uint64_t GetTimeStamp() const override { return timeStamp; }
    uint32_t GetSize() const override;
    void AddRef() override { ++addRefs; }
    void Release() override { ++releases; }
    // An empty plane must answer null explicitly, because data() of an empty vector may be null or
    // not.
    uint8_t* GetY() override { return y.empty() ? nullptr : y.data(); }
    uint8_t* GetU() override { return u.empty() ? nullptr : u.data(); }
    uint8_t* GetV() override { return v.empty() ? nullptr : v.data(); }
    // Taken from the vector itself, not computed from stride and height, so it stays true when a
    // test resizes a plane.
    uint32_t GetSizeY() const override { return static_cast<uint32_t>(y.size()); }
    uint32_t GetSizeU() const override { return static_cast<uint32_t>(u.size()); }
    uint32_t GetSizeV() const override { return static_cast<uint32_t>(v.size()); }
    int32_t GetStrideY() const override { return strideY; }
    int32_t GetStrideU() const override { return strideU; }
    int32_t GetStrideV() const override { return strideV; }
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }

    // Paints the whole frame one colour.
    void Fill(uint8_t luma, uint8_t cb, uint8_t cr);

    int32_t width;
    int32_t height;
    uint64_t timeStamp;
    int32_t strideY = 0;
    int32_t strideU = 0;
    int32_t strideV = 0;
    std::vector<uint8_t> y, u, v;
    // Atomic, so calls from several threads are all counted. Compare the two counters only once
    // the plug-in is done with the frame.
    std::atomic<int> addRefs{0};
    std::atomic<int> releases{0};
};

// An NV12 frame standing in for GPU memory (the NPP stand-in works on host memory).
class CompositeBuffer final : public OVN8::MFF::ICompositeBuffer2 {
public:
    CompositeBuffer(int32_t width, int32_t height, uint64_t timeStamp = 0, int32_t pitch = 0, int32_t device = 0);

    using OVN8::MFF::ICompositeBuffer2::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    uint64_t GetTimeStamp() const override { return timeStamp; }
    uint32_t GetSize() const override { return static_cast<uint32_t>(data.size()); }
    void AddRef() override { ++addRefs; }
    void Release() override { ++releases; }
    uint8_t* GetData() override { return data.data(); }
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }
    int32_t GetDevice() const override { return device; }
    int32_t GetPitch() const override { return pitch; }

    void Fill(uint8_t luma, uint8_t cb, uint8_t cr);

    int32_t width;
    int32_t height;
    uint64_t timeStamp;
    int32_t pitch;
    int32_t device;
    // NV12 holds the luma rows first, then half as many rows of interleaved Cb and Cr at the same
    // pitch. With pitch 640 and height 480 that takes 640 * 480 + 640 * 240 = 460800 bytes.
    std::vector<uint8_t> data;
    std::atomic<int> addRefs{0};
    std::atomic<int> releases{0};
};

// A buffer that is neither planar nor composite.
class PlainBuffer final : public OVN8::MFF::IMultimediaBuffer {
public:
    explicit PlainBuffer(uint64_t timeStamp = 0) : timeStamp(timeStamp) {}
    using OVN8::MFF::IMultimediaBuffer::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    uint64_t GetTimeStamp() const override { return timeStamp; }
    // There is no pixel data behind this buffer, only a time stamp.
    uint32_t GetSize() const override { return 0; }
    void AddRef() override { ++addRefs; }
    void Release() override { ++releases; }

    uint64_t timeStamp;
    std::atomic<int> addRefs{0};
    std::atomic<int> releases{0};
};

} // namespace HostKit
