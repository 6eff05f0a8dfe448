/*
 * Sizes the planes of a decoded frame and presents it to the plug-in in two layouts. The planar
 * buffer serves the frame's own Y, U and V vectors, while the NV12 buffer converts the frame into
 * one pitched block of its own. Both delete themselves when their reference count reaches zero.
 */
#include "HostBuffers.h"

#include <libyuv/convert_from.h>

#include "OVN8/ContractName.h"

namespace OvnHost {

void Frame::Allocate(int frameWidth, int frameHeight)
{
    width = frameWidth;
    height = frameHeight;
    y.resize(static_cast<size_t>(width) * height);
    u.resize(static_cast<size_t>(ChromaWidth()) * ChromaHeight());
    v.resize(u.size());
}

const void* PlanarFrameBuffer::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::MFF::IPlanarBuffer, OVN8::MFF::IMultimediaBuffer>(this, typeName);
}

uint32_t PlanarFrameBuffer::GetSize() const
{
    return static_cast<uint32_t>(frame->y.size() + frame->u.size() + frame->v.size());
}

// The atomic decrement is tested by its own result, so just one of several releasing threads sees
// zero and deletes.
void PlanarFrameBuffer::Release()
{
    if (--references == 0)
        delete this;
}

// The pitch is the width rounded up to a multiple of 64: 1300 gives 1363 / 64 * 64 = 1344, and
// 1280 stays 1280.
Nv12FrameBuffer::Nv12FrameBuffer(const Frame& frame)
    : width(frame.width), height(frame.height), pitch((frame.width + 63) / 64 * 64), timeMs(frame.timeMs)
{
    // Pitched rows like a device allocation; chroma follows the luma rows.
    data.resize(static_cast<size_t>(pitch) * height + static_cast<size_t>(pitch) * frame.ChromaHeight());
    libyuv::I420ToNV12(frame.y.data(), frame.width, frame.u.data(), frame.ChromaWidth(), frame.v.data(),
                       frame.ChromaWidth(), data.data(), pitch, data.data() + static_cast<size_t>(pitch) * height,
                       pitch, width, height);
}

const void* Nv12FrameBuffer::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::MFF::ICompositeBuffer2, OVN8::MFF::IMultimediaBuffer>(this, typeName);
}

void Nv12FrameBuffer::Release()
{
    if (--references == 0)
        delete this;
}

} // namespace OvnHost
