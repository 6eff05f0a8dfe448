/*
 * Checks the CPU and GPU frame buffers, the NV12 to BGR conversion into a GPU buffer, and the
 * history that keeps converted frames by label. The colour tests paint known colours, convert, and
 * read pixels back through ExpectPixel, which goes by the buffer's own step. The other tests pin
 * down sizes, device numbers, error texts and which calls keep or replace the memory. Reuse of
 * storage is shown by comparing data pointers.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrameConverter.h"
#include "HostKit/Buffers.h"
#include "OvnGpu/NppFunctions.h"
#include "Pipeline/FrameBuffers.h"
#include "Pipeline/TrackStates.h"
#include "YuvColours.h"

using namespace FramesTest;
using LprVimora::ConvertNv12ToBgr;
using LprVimora::CpuBuffer;
using LprVimora::GpuBuffer;

namespace {

// Returns the text of a std::runtime_error. Any other exception type passes through and fails the
// test in gtest, and a call that throws nothing yields a text no expectation uses.
std::string MessageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

// Reads three BGR bytes straight from GetData, for GPU images too, so the image memory must be
// readable by the CPU; x and y must lie inside the image.
void ExpectPixel(const LprVimora::IFrameBuffer& buffer, int x, int y, const KnownColour& colour)
{
    const uint8_t* pixel = buffer.GetData() + static_cast<size_t>(y) * buffer.GetStep() + x * 3;
    EXPECT_NEAR(pixel[0], colour.bgr.b, 2) << colour.name << " at " << x << "," << y;
    EXPECT_NEAR(pixel[1], colour.bgr.g, 2) << colour.name << " at " << x << "," << y;
    EXPECT_NEAR(pixel[2], colour.bgr.r, 2) << colour.name << " at " << x << "," << y;
}

} // namespace

TEST(CpuBuffer, FullHdFrameConvertedForHistoryHasStep5760)
{
    OVN8::Framework::FrameConverter converter(nullptr, OvnCv::PixelFormatBgr24);
    HostKit::PlanarBuffer frame(1920, 1080, 0, HostKit::ChromaLayout::Yuv420, 64);
    const auto& colours = KnownColours();
    Paint(frame, 0, 0, 960, 1080, colours[2].yuv);
    Paint(frame, 960, 0, 960, 1080, colours[4].yuv);
    const auto buffer = LprVimora::ConvertToCpuBuffer(converter, frame);
    // The step is the tight 1920 * 3, whatever the stride of the source planes.
    EXPECT_EQ(buffer->GetStep(), 5760);
    EXPECT_EQ(buffer->GetWidth(), 1920);
    EXPECT_EQ(buffer->GetHeight(), 1080);
    EXPECT_EQ(buffer->GetChannels(), 3);
    EXPECT_EQ(buffer->GetDevice(), 3);
    ExpectPixel(*buffer, 0, 0, colours[2]);
    ExpectPixel(*buffer, 959, 1079, colours[2]);
    ExpectPixel(*buffer, 960, 0, colours[4]);
    ExpectPixel(*buffer, 1919, 1079, colours[4]);
}

TEST(CpuBuffer, TakesOverTheConvertedPixels)
{
    std::vector<uint8_t> pixels(4 * 3 * 2 + 2, 9); // rows may carry slack
    const uint8_t* storage = pixels.data();
    CpuBuffer buffer(std::move(pixels), 4, 2);
    EXPECT_EQ(buffer.GetData(), storage);
    // The step comes from the vector's size, not the width: 26 bytes over 2 rows give 13, where
    // the pixels need 12.
    EXPECT_EQ(buffer.GetStep(), 13);
}

TEST(CpuBuffer, RefusesPixelsTooFewForItsSize)
{
    // 23 bytes are one short of 4 * 3 * 2; a negative width is refused although 24 bytes would do
    // for a width of 4.
    EXPECT_THROW(CpuBuffer(std::vector<uint8_t>(4 * 3 * 2 - 1), 4, 2), std::runtime_error);
    EXPECT_THROW(CpuBuffer(std::vector<uint8_t>(24), -4, 2), std::runtime_error);
    // An empty size is accepted, and its step is 0 despite the zero height.
    const CpuBuffer empty(std::vector<uint8_t>{}, 0, 0);
    EXPECT_EQ(empty.GetStep(), 0);
}

TEST(CpuBuffer, ResetResizesWithZeroedBytes)
{
    CpuBuffer buffer;
    EXPECT_EQ(buffer.GetDevice(), 3);
    buffer.Reset(5, 3, 3);
    EXPECT_EQ(buffer.GetStep(), 15);
    EXPECT_EQ(buffer.GetWidth(), 5);
    EXPECT_EQ(buffer.GetHeight(), 3);
    EXPECT_EQ(buffer.GetChannels(), 3);
    ASSERT_NE(buffer.GetData(), nullptr);
    for (int i = 0; i < 45; ++i)
        ASSERT_EQ(buffer.GetData()[i], 0);
    buffer.Reset(2, 2, 1);
    EXPECT_EQ(buffer.GetStep(), 2);
    EXPECT_THROW(buffer.Reset(-1, 2, 3), std::runtime_error);
}

TEST(GpuBuffer, AllocatesAPitchedImage)
{
    const GpuBuffer buffer(1920, 1080);
    EXPECT_EQ(buffer.GetDevice(), 1);
    EXPECT_NE(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetWidth(), 1920);
    EXPECT_EQ(buffer.GetHeight(), 1080);
    EXPECT_EQ(buffer.GetChannels(), 3);
    // At least 1920 * 3, since the allocator may pad rows to its own pitch.
    EXPECT_GE(buffer.GetStep(), 5760);

    // A default buffer owns no image and reports device 0, where an allocated one reports 1.
    const GpuBuffer none;
    EXPECT_EQ(none.GetDevice(), 0);
    EXPECT_EQ(none.GetData(), nullptr);
    EXPECT_EQ(none.GetStep(), 0);
    EXPECT_EQ(none.GetWidth(), 0);
}

TEST(GpuBuffer, ResetKeepsTheImageForTheSameSizeOnly)
{
    GpuBuffer buffer(64, 32);
    const uint8_t* image = buffer.GetData();
    buffer.Reset(64, 32, 3);
    EXPECT_EQ(buffer.GetData(), image);
    buffer.Reset(128, 32, 3);
    EXPECT_EQ(buffer.GetWidth(), 128);
    EXPECT_GE(buffer.GetStep(), 384);
    EXPECT_NE(buffer.GetData(), nullptr);
    buffer.Reset(0, 0, 3);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetDevice(), 0);
    buffer.Reset(16, 16, 3);
    EXPECT_EQ(buffer.GetDevice(), 1);
}

TEST(GpuBuffer, ResetRefusesOtherThanThreeChannels)
{
    GpuBuffer buffer(64, 32);
    const uint8_t* image = buffer.GetData();
    // The size matches the current image, so only the channel count can cause the refusal, and the
    // image must survive it.
    for (int32_t channels : {4, 1, 0})
        EXPECT_EQ(MessageOf([&] { buffer.Reset(64, 32, channels); }),
                  "Only GPU buffers with 3 channels are supported yet.");
    EXPECT_EQ(buffer.GetData(), image);
}

TEST(GpuBuffer, FailedAllocationLeavesNoMemoryAndIsRetried)
{
    // About 30 GB at 3 bytes per pixel. The constructor does not throw; the failure shows as null
    // data and device 0.
    GpuBuffer buffer(100000, 100000); // more than the device holds
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetDevice(), 0);
    buffer.Reset(32, 16, 3);
    EXPECT_NE(buffer.GetData(), nullptr);
}

TEST(ConvertNv12ToBgr, ConvertsColoursWithPitchedSourceAndTarget)
{
    const auto& colours = KnownColours();
    HostKit::CompositeBuffer frame(20, 10, 0, 32);
    // Lays the colours out in 4x4 cells, five to a row: colour 7 starts at x 8, y 4. The 20x10
    // frame has room for two full rows of cells, so more than ten colours would need a larger
    // frame.
    for (size_t i = 0; i < colours.size(); ++i)
        Paint(frame, static_cast<int>(i % 5) * 4, static_cast<int>(i / 5) * 4, 4, 4, colours[i].yuv);
    auto buffer = LprVimora::ConvertToGpuBuffer(frame);
    // A step above 20 * 3 proves the target really has padded rows; without that the test would
    // not cover the pitch.
    ASSERT_GT(buffer->GetStep(), 60);
    for (size_t i = 0; i < colours.size(); ++i) {
        const int x = static_cast<int>(i % 5) * 4, y = static_cast<int>(i / 5) * 4;
        ExpectPixel(*buffer, x, y, colours[i]);
        ExpectPixel(*buffer, x + 3, y + 3, colours[i]);
    }
}

TEST(ConvertNv12ToBgr, ReportsFailuresWithTheirTexts)
{
    HostKit::CompositeBuffer frame(16, 8);
    EXPECT_EQ(MessageOf([&] { ConvertNv12ToBgr(16, 8, 16, frame.GetData(), nullptr); }),
              "failed to convert frame, gpuBuffer is not available");
    // An unallocated target still reaches the library and fails with its null pointer code, not
    // with the text about a buffer smaller than the frame.
    GpuBuffer unallocated;
    EXPECT_EQ(MessageOf([&] { ConvertNv12ToBgr(16, 8, 16, frame.GetData(), &unallocated); }),
              "failed to convert frame, return code: " + std::to_string(NPP_NULL_POINTER_ERROR));
    GpuBuffer target(16, 8);
    EXPECT_EQ(MessageOf([&] { ConvertNv12ToBgr(16, 8, 8, frame.GetData(), &target); }),
              "failed to convert frame, return code: " + std::to_string(NPP_STEP_ERROR));
    EXPECT_EQ(MessageOf([&] { ConvertNv12ToBgr(0, 8, 16, frame.GetData(), &target); }),
              "failed to convert frame, return code: " + std::to_string(NPP_SIZE_ERROR));
    EXPECT_EQ(MessageOf([&] { ConvertNv12ToBgr(16, 8, 16, nullptr, &target); }),
              "failed to convert frame, return code: " + std::to_string(NPP_NULL_POINTER_ERROR));
    EXPECT_EQ(MessageOf([&] { ConvertNv12ToBgr(32, 8, 32, frame.GetData(), &target); }),
              "failed to convert frame, gpuBuffer is smaller than the frame");
}

TEST(ConvertNv12ToBgr, FailedAllocationStillAttemptsTheConversion)
{
    HostKit::CompositeBuffer frame(16, 8);
    GpuBuffer huge(100000, 100000);
    ASSERT_EQ(huge.GetData(), nullptr);
    // -8 is the value of NPP_NULL_POINTER_ERROR, so the missing image is reported by the library's
    // code rather than by a text about memory.
    EXPECT_EQ(MessageOf([&] { ConvertNv12ToBgr(16, 8, 16, frame.GetData(), &huge); }),
              "failed to convert frame, return code: -8");
}

// Frames dropped from the history lend their memory to the next frame: a 1080p frame per
// call would otherwise be allocated and freed on every frame.
TEST(FrameHistory, DroppedFramesAreReusedForTheNextConversion)
{
    OVN8::Framework::FrameConverter converter(nullptr, OvnCv::PixelFormatBgr24);
    HostKit::PlanarBuffer first(640, 360, 40, HostKit::ChromaLayout::Yuv420, 64);
    HostKit::PlanarBuffer second(640, 360, 80, HostKit::ChromaLayout::Yuv420, 64);
    const auto& colours = KnownColours();
    Paint(second, 0, 0, 640, 360, colours[3].yuv);

    LprVimora::FrameHistory history;
    const uint8_t* firstPixels = history.Add(40, LprVimora::ConvertToCpuBuffer(converter, first)).GetData();
    EXPECT_EQ(history.TakeSpare<CpuBuffer>(), nullptr);
    history.DropBefore(41);
    EXPECT_EQ(history.Size(), 0u);
    // Asking for the other buffer type must leave the CPU spare in place, as the next conversion
    // takes it.
    EXPECT_EQ(history.TakeSpare<GpuBuffer>(), nullptr) << "a CPU frame is no GPU image";

    const auto& added =
        history.Add(80, LprVimora::ConvertToCpuBuffer(converter, second, history.TakeSpare<CpuBuffer>()));
    EXPECT_EQ(added.GetData(), firstPixels);
    EXPECT_EQ(added.GetStep(), 1920);
    ExpectPixel(added, 639, 359, colours[3]);
    EXPECT_EQ(history.Find(80), &added);
    EXPECT_EQ(history.Find(40), nullptr);
}

TEST(FrameHistory, DropKeepsOrderAndAFullHistoryRecyclesItsOldest)
{
    LprVimora::FrameHistory history;
    // One more frame than fits: adding the last pushes out label 1, which becomes a spare.
    for (uint64_t label = 1; label <= LprVimora::FrameHistory::Capacity + 1; ++label)
        history.Add(label, std::make_unique<CpuBuffer>(std::vector<uint8_t>(3), 1, 1));
    EXPECT_EQ(history.Size(), LprVimora::FrameHistory::Capacity);
    EXPECT_EQ(history.Find(1), nullptr);
    EXPECT_NE(history.TakeSpare<CpuBuffer>(), nullptr);
    history.DropBefore(50);
    // Labels 50 to Capacity + 1 remain. The earlier spare was already taken, so the two counted
    // below come from the frames dropped here.
    EXPECT_EQ(history.Size(), LprVimora::FrameHistory::Capacity + 1 - 49);
    EXPECT_NE(history.Find(50), nullptr);
    EXPECT_NE(history.Find(101), nullptr);
    // Only a couple of spares are kept: the rest is freed.
    int spares = 0;
    while (history.TakeSpare<CpuBuffer>())
        ++spares;
    EXPECT_EQ(spares, 2);
}
