#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "IFrameConverter.h"
#include "OVN8/Buffers.h"

namespace LprVimora {

// An owned packed BGR image, in CPU or GPU memory. device follows
// VimoraCommon::DeviceInfo::Type: 1 NVIDIA GPU, 3 CPU, 0 no memory.
class IFrameBuffer {
public:
    virtual void Reset(int32_t width, int32_t height, int32_t channels) = 0;
    virtual ~IFrameBuffer() = default;

    IFrameBuffer(const IFrameBuffer&) = delete;
    IFrameBuffer& operator=(const IFrameBuffer&) = delete;

    int32_t GetDevice() const { return device; }
    const uint8_t* GetData() const { return data; }
    uint8_t* GetData() { return data; }
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    int32_t GetChannels() const { return channels; }
    int32_t GetStep() const { return step; }

protected:
    IFrameBuffer() = default;

    int32_t device = 0;
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t step = 0;
};

class CpuBuffer final : public IFrameBuffer {
public:
    CpuBuffer();
    // Takes over a converted frame's pixels; the step is what the vector holds per row.
    CpuBuffer(std::vector<uint8_t>&& converted, int32_t width, int32_t height);

    void Reset(int32_t width, int32_t height, int32_t channels) override;
    // Same as the constructor, on a buffer being reused.
    void Adopt(std::vector<uint8_t>&& converted, int32_t width, int32_t height);
    // The pixels' memory, for the next conversion to fill; the buffer is left empty.
    std::vector<uint8_t> TakePixels() noexcept;

private:
    std::vector<uint8_t> storage;
};

// A pitched 3-channel image allocated with NPP; freed by the destructor.
class GpuBuffer final : public IFrameBuffer {
public:
    explicit GpuBuffer(int32_t width = 0, int32_t height = 0);
    ~GpuBuffer() override;

    // Only 3 channels; the same size keeps the current image.
    void Reset(int32_t width, int32_t height, int32_t channels) override;

private:
    void Allocate(int32_t newWidth, int32_t newHeight);
    void Release() noexcept;
};

// NV12 in GPU memory (luma rows, then interleaved chroma at source + pitch x height)
// into the target's BGR image; waits for the default stream.
void ConvertNv12ToBgr(int32_t width, int32_t height, int32_t pitch, const uint8_t* source, GpuBuffer* target);

// The whole CPU frame converted to packed BGR by the engine's converter (target format 1),
// into `reuse` when given.
std::unique_ptr<CpuBuffer> ConvertToCpuBuffer(OVN8::Framework::Helper::IFrameConverter& converter,
                                              OVN8::MFF::IPlanarBuffer& frame,
                                              std::unique_ptr<CpuBuffer> reuse = nullptr);

// A GPU image of the frame's size holding the frame in BGR; `reuse` keeps its image when
// the size is the same.
std::unique_ptr<GpuBuffer> ConvertToGpuBuffer(OVN8::MFF::ICompositeBuffer2& frame,
                                              std::unique_ptr<GpuBuffer> reuse = nullptr);

} // namespace LprVimora
