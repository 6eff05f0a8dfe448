/*
 * Holds BGR frames in CPU or NPP memory and fills them from the host's frames. The two ConvertTo
 * functions take a used buffer by unique_ptr and return it refilled, so its memory can serve
 * again; without one they make a new buffer. When a conversion throws, the buffer passed in is
 * freed with the call, so the caller must not count on getting it back.
 */
#include "Pipeline/FrameBuffers.h"

#include <stdexcept>

#include <fmt/format.h>

#include "OvnGpu/NppFunctions.h"

namespace LprVimora {

namespace {

constexpr int32_t kDeviceNone = 0;
constexpr int32_t kDeviceNvidiaGpu = 1;
constexpr int32_t kDeviceCpu = 3;
constexpr int32_t kBgrChannels = 3;

} // namespace

CpuBuffer::CpuBuffer()
{
    device = kDeviceCpu;
}

CpuBuffer::CpuBuffer(std::vector<uint8_t>&& converted, int32_t frameWidth, int32_t frameHeight)
{
    Adopt(std::move(converted), frameWidth, frameHeight);
}

void CpuBuffer::Adopt(std::vector<uint8_t>&& converted, int32_t frameWidth, int32_t frameHeight)
{
    if (frameWidth < 0 || frameHeight < 0)
        throw std::runtime_error("Invalid frame size.");
    storage = std::move(converted);
    // The step follows from the bytes delivered: 1920 x 1080 in 6220800 bytes gives 5760 per row,
    // exactly 1920 x 3. A height of 0 gets step 0 instead of a division by zero.
    const int64_t rowStep = frameHeight == 0 ? 0 : static_cast<int64_t>(storage.size() / frameHeight);
    // Fewer bytes than the size promises would let the SDK read past the pixels.
    if (frameHeight != 0 && rowStep < int64_t{frameWidth} * kBgrChannels)
        throw std::runtime_error("Converted frame is smaller than its size.");
    device = kDeviceCpu;
    data = storage.data();
    width = frameWidth;
    height = frameHeight;
    channels = kBgrChannels;
    step = static_cast<int32_t>(rowStep);
}

std::vector<uint8_t> CpuBuffer::TakePixels() noexcept
{
    std::vector<uint8_t> pixels = std::move(storage);
    // A moved-from vector has no specified content, so it is cleared to be surely empty. The
    // pointer goes too, because the memory now belongs to the caller.
    storage.clear();
    data = nullptr;
    width = height = channels = step = 0;
    return pixels;
}

void CpuBuffer::Reset(int32_t newWidth, int32_t newHeight, int32_t newChannels)
{
    if (newWidth < 0 || newHeight < 0 || newChannels < 0)
        throw std::runtime_error("Invalid frame size.");
    storage.resize(static_cast<size_t>(newWidth) * newHeight * newChannels);
    width = newWidth;
    height = newHeight;
    channels = newChannels;
    step = newWidth * newChannels;
    // Read after the resize, which may have moved the pixels to new memory.
    data = storage.data();
    device = kDeviceCpu;
}

GpuBuffer::GpuBuffer(int32_t newWidth, int32_t newHeight)
{
    Allocate(newWidth, newHeight);
}

GpuBuffer::~GpuBuffer()
{
    Release();
}

void GpuBuffer::Reset(int32_t newWidth, int32_t newHeight, int32_t newChannels)
{
    if (newChannels != kBgrChannels)
        throw std::runtime_error("Only GPU buffers with 3 channels are supported yet.");
    // An image whose allocation failed is tried again rather than kept empty.
    const bool holdsSize = data != nullptr || (newWidth == 0 && newHeight == 0);
    if (newWidth == width && newHeight == height && holdsSize)
        return;
    Release();
    Allocate(newWidth, newHeight);
}

// Frees nothing itself, so Release must run first when an image is held. All fields are emptied up
// front; a request for 0 x 0 stops there and leaves a buffer without an image.
void GpuBuffer::Allocate(int32_t newWidth, int32_t newHeight)
{
    device = kDeviceNone;
    data = nullptr;
    width = height = channels = step = 0;
    if (newWidth == 0 && newHeight == 0)
        return;
    int pitch = 0;
    data = nppiMalloc_8u_C3(newWidth, newHeight, &pitch);
    // A failed allocation keeps the size: the conversion is still attempted and NPP's status decides.
    device = data != nullptr ? kDeviceNvidiaGpu : kDeviceNone;
    width = newWidth;
    height = newHeight;
    channels = kBgrChannels;
    step = data != nullptr ? pitch : 0;
}

// Clearing the pointer makes a second call harmless. The size fields stay as they are until
// Allocate sets them.
void GpuBuffer::Release() noexcept
{
    if (data != nullptr)
        nppiFree(data);
    data = nullptr;
    device = kDeviceNone;
}

void ConvertNv12ToBgr(int32_t width, int32_t height, int32_t pitch, const uint8_t* source, GpuBuffer* target)
{
    if (target == nullptr)
        throw std::runtime_error("failed to convert frame, gpuBuffer is not available");
    // NPP writes the whole ROI: an image smaller than the frame would be overrun.
    if (target->GetData() != nullptr && (target->GetWidth() < width || target->GetHeight() < height))
        throw std::runtime_error("failed to convert frame, gpuBuffer is smaller than the frame");
    const Npp8u* planes[2] = {source, nullptr};
    // Chroma starts after all luma rows: pitch 2048 and height 1080 put it 2211840 bytes in. The
    // cast keeps the product out of 32-bit arithmetic, and a null source leaves both planes null.
    if (source != nullptr)
        planes[1] = source + static_cast<ptrdiff_t>(pitch) * height;
    const NppStatus status =
        nppiNV12ToBGR_8u_P2C3R(planes, pitch, target->GetData(), target->GetStep(), NppiSize{width, height});
    if (status != NPP_NO_ERROR)
        throw std::runtime_error(fmt::format("failed to convert frame, return code: {}", static_cast<int>(status)));
    // NPP may return while the GPU still works; without the wait the image could be used half
    // written.
    static_cast<void>(cudaStreamSynchronize(nullptr));
}

std::unique_ptr<CpuBuffer> ConvertToCpuBuffer(OVN8::Framework::Helper::IFrameConverter& converter,
                                              OVN8::MFF::IPlanarBuffer& frame, std::unique_ptr<CpuBuffer> reuse)
{
    // The old pixels' vector goes to the converter as its output, and Adopt below takes it back
    // with the new frame's size.
    std::vector<uint8_t> pixels = reuse ? reuse->TakePixels() : std::vector<uint8_t>{};
    converter.Convert(&frame, pixels, OVN8::Framework::Helper::Region{});
    if (!reuse)
        reuse = std::make_unique<CpuBuffer>();
    reuse->Adopt(std::move(pixels), frame.GetWidth(), frame.GetHeight());
    return reuse;
}

std::unique_ptr<GpuBuffer> ConvertToGpuBuffer(OVN8::MFF::ICompositeBuffer2& frame, std::unique_ptr<GpuBuffer> reuse)
{
    if (reuse)
        reuse->Reset(frame.GetWidth(), frame.GetHeight(), kBgrChannels);
    else
        reuse = std::make_unique<GpuBuffer>(frame.GetWidth(), frame.GetHeight());
    ConvertNv12ToBgr(frame.GetWidth(), frame.GetHeight(), frame.GetPitch(), frame.GetData(), reuse.get());
    return reuse;
}

} // namespace LprVimora
