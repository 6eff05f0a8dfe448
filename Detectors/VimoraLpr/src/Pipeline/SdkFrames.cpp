/*
 * Wraps pixel memory the caller already has in SDK frames, pairing each pointer with its size, row
 * step, device, colour layout and both forms of its time.
 */
#include "Pipeline/SdkFrames.h"

#include "VimoraNumbers/Enums.h"

namespace LprVimora {

// Only the Y pointer and its stride are handed over; no chroma pointer goes with them.
VimoraNumbers::Frame MakeNativeFrame(OVN8::MFF::IPlanarBuffer& frame)
{
    // The label goes in unchanged beside the SDK time: label 40 gives 40000 microseconds.
    const uint64_t label = frame.GetTimeStamp();
    return VimoraNumbers::Frame(frame.GetY(), frame.GetWidth(), frame.GetHeight(), frame.GetStrideY(),
                                VimoraNumbers::FrameDevice::Host, VimoraNumbers::FrameColor::Native, label,
                                SdkTimeOf(label));
}

VimoraNumbers::Frame MakeNativeFrame(OVN8::MFF::ICompositeBuffer2& frame)
{
    const uint64_t label = frame.GetTimeStamp();
    return VimoraNumbers::Frame(frame.GetData(), frame.GetWidth(), frame.GetHeight(), frame.GetPitch(),
                                VimoraNumbers::FrameDevice::GPU, VimoraNumbers::FrameColor::Native, label,
                                SdkTimeOf(label));
}

VimoraNumbers::Frame MakeBgrFrame(const IFrameBuffer& buffer, uint64_t label)
{
    // Every device type except NvidiaGPU is passed on as host memory.
    const auto device = buffer.GetDevice() == VimoraCommon::DeviceInfo::NvidiaGPU ? VimoraNumbers::FrameDevice::GPU
                                                                                  : VimoraNumbers::FrameDevice::Host;
    return VimoraNumbers::Frame(buffer.GetData(), buffer.GetWidth(), buffer.GetHeight(), buffer.GetStep(), device,
                                VimoraNumbers::FrameColor::BGR, label, SdkTimeOf(label));
}

} // namespace LprVimora
