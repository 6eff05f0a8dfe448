/*
 * Two reference-counted views of a frame for the plug-in, which tells them apart through
 * QueryContract. The planar one keeps the FramePtr and hands out pointers into it, and the NV12
 * one converts the pixels once, in its constructor. Each starts with one reference that belongs to
 * its creator, and the object must come from new because the last Release deletes it.
 */
#pragma once

#include <atomic>
#include <vector>

#include "Frame.h"
#include "OVN8/Contracts.h"

namespace OvnHost {

// A decoded frame handed to the plug-in as planar YUV; freed by its last Release.
class PlanarFrameBuffer final : public OVN8::MFF::IPlanarBuffer {
public:
    explicit PlanarFrameBuffer(FramePtr frame) : frame(std::move(frame)) {}
    using OVN8::MFF::IPlanarBuffer::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    uint64_t GetTimeStamp() const override { return frame->timeMs; }
    uint32_t GetSize() const override;
    void AddRef() override { ++references; }
    void Release() override;
    // These point straight into the frame's vectors, so they hold as long as this buffer does and
    // the planes are not resized.
    uint8_t* GetY() override { return frame->y.data(); }
    uint8_t* GetU() override { return frame->u.data(); }
    uint8_t* GetV() override { return frame->v.data(); }
    uint32_t GetSizeY() const override { return static_cast<uint32_t>(frame->y.size()); }
    uint32_t GetSizeU() const override { return static_cast<uint32_t>(frame->u.size()); }
    uint32_t GetSizeV() const override { return static_cast<uint32_t>(frame->v.size()); }
    // Rows are packed without padding, so each stride equals the plane's width.
    int32_t GetStrideY() const override { return frame->width; }
    int32_t GetStrideU() const override { return frame->ChromaWidth(); }
    int32_t GetStrideV() const override { return frame->ChromaWidth(); }
    int32_t GetWidth() const override { return frame->width; }
    int32_t GetHeight() const override { return frame->height; }

private:
    FramePtr frame;
    std::atomic<int> references{1};
};

// The same frame as NV12 in "device" memory: the plug-in's NPP stand-in reads host
// memory, so the host keeps it there.
class Nv12FrameBuffer final : public OVN8::MFF::ICompositeBuffer2 {
public:
    // Copies pixels and time stamp; the frame is not needed afterwards.
    explicit Nv12FrameBuffer(const Frame& frame);
    using OVN8::MFF::ICompositeBuffer2::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    uint64_t GetTimeStamp() const override { return timeMs; }
    // Counts the padding at the end of each row as well.
    uint32_t GetSize() const override { return static_cast<uint32_t>(data.size()); }
    void AddRef() override { ++references; }
    void Release() override;
    uint8_t* GetData() override { return data.data(); }
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }
    int32_t GetDevice() const override { return 0; }
    int32_t GetPitch() const override { return pitch; }

private:
    int32_t width, height, pitch;
    uint64_t timeMs;
    // Holds pitch * height bytes of luma, then the interleaved chroma rows at the same pitch.
    std::vector<uint8_t> data;
    std::atomic<int> references{1};
};

} // namespace OvnHost
