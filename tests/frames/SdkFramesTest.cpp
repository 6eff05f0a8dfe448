/*
 * Checks the frame descriptions that MakeNativeFrame and MakeBgrFrame build from host buffers.
 * Each test stamps a small buffer with kLabel, converts it first when the BGR path is under test,
 * and passes the resulting frame to ExpectFrame together with the values it should carry. The
 * frames point into the buffers instead of owning pixels, so each buffer has to stay alive until
 * the comparison is done.
 */
#include <gtest/gtest.h>

#include "FrameConverter.h"
#include "HostKit/Buffers.h"
#include "Pipeline/FrameBuffers.h"
#include "Pipeline/SdkFrames.h"

using VimoraNumbers::FrameColor;
using VimoraNumbers::FrameDevice;

namespace {

constexpr uint64_t kLabel = 1765000000123;

struct Expected {
    const uint8_t* data;
    int32_t width, height, step;
    FrameDevice device;
    FrameColor color;
};

void ExpectFrame(const VimoraNumbers::Frame& frame, const Expected& expected)
{
    // Comparing addresses, not pixel values, is what proves that the frame reads the buffer in
    // place.
    EXPECT_EQ(frame.data, expected.data);
    EXPECT_EQ(frame.width, expected.width);
    EXPECT_EQ(frame.height, expected.height);
    EXPECT_EQ(frame.step, expected.step);
    EXPECT_EQ(frame.device, expected.device);
    EXPECT_EQ(frame.color, expected.color);
    EXPECT_EQ(frame.frameLabel, kLabel);
    // The timestamp is derived from the label: 1765000000123 becomes 1765000000123000
    // microseconds.
    EXPECT_EQ(frame.timestampMicrosecond, kLabel * 1000);
}

} // namespace

TEST(SdkFrames, CpuFrameIsReadInPlaceThroughItsLumaPlane)
{
    // The last argument pads each row, so the expected step is 64 + 16 = 80 bytes, not the width.
    HostKit::PlanarBuffer planar(64, 32, kLabel, HostKit::ChromaLayout::Yuv420, 16);
    ExpectFrame(LprVimora::MakeNativeFrame(planar),
                {planar.y.data(), 64, 32, 80, FrameDevice::Host, FrameColor::Native});
}

TEST(SdkFrames, GpuFrameIsReadInPlaceWithItsPitch)
{
    HostKit::CompositeBuffer composite(64, 32, kLabel, 96);
    ExpectFrame(LprVimora::MakeNativeFrame(composite),
                {composite.data.data(), 64, 32, 96, FrameDevice::GPU, FrameColor::Native});
}

TEST(SdkFrames, ConvertedCpuFrameIsBgrInHostMemory)
{
    OVN8::Framework::FrameConverter converter(nullptr, OvnCv::PixelFormatBgr24);
    HostKit::PlanarBuffer planar(64, 32, kLabel);
    const auto buffer = LprVimora::ConvertToCpuBuffer(converter, planar);
    // Packed BGR without row padding takes 64 x 3 = 192 bytes per row.
    ExpectFrame(LprVimora::MakeBgrFrame(*buffer, planar.GetTimeStamp()),
                {buffer->GetData(), 64, 32, 192, FrameDevice::Host, FrameColor::BGR});
}

TEST(SdkFrames, ConvertedGpuFrameIsBgrInGpuMemoryWithThePitch)
{
    HostKit::CompositeBuffer composite(64, 32, kLabel);
    const auto buffer = LprVimora::ConvertToGpuBuffer(composite);
    ExpectFrame(LprVimora::MakeBgrFrame(*buffer, composite.GetTimeStamp()),
                {buffer->GetData(), 64, 32, buffer->GetStep(), FrameDevice::GPU, FrameColor::BGR});
    EXPECT_NE(buffer->GetStep(), 192); // the device pitch, not width x 3
}
