#pragma once

#include <cstdint>

#include "OVN8/Buffers.h"
#include "Pipeline/FrameBuffers.h"
#include "VimoraNumbers/VimoraNumbers.h"

namespace LprVimora {

// The SDK's time of a frame: the host's millisecond label in microseconds.
constexpr uint64_t SdkTimeOf(uint64_t label)
{
    return label * 1000;
}

// The host's CPU frame read in place: its Y plane, as native YUV.
VimoraNumbers::Frame MakeNativeFrame(OVN8::MFF::IPlanarBuffer& frame);

// The host's GPU frame read in place: its NV12 data, as native YUV in GPU memory.
VimoraNumbers::Frame MakeNativeFrame(OVN8::MFF::ICompositeBuffer2& frame);

// An owned BGR image (converted now or kept in the frame history) under its label.
VimoraNumbers::Frame MakeBgrFrame(const IFrameBuffer& buffer, uint64_t label);

} // namespace LprVimora
