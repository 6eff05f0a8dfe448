// 1920x1080 frames to packed BGR: our converters beside a direct libyuv call,
// OpenCV's cvtColor (one thread, like libyuv) and a memcpy of the output.
// allocs_per_frame counts heap allocations inside the timed loop.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "FrameConverter.h"
#include "OVN8/ContractName.h"
#include "Pipeline/FrameBuffers.h"

namespace {

// Raised by the replaced operator new below for the whole process, whatever the thread; Measure
// reads it before and after its loop.
std::atomic<uint64_t> allocations{0};

} // namespace

// Never inlined, so the compiler does not pair malloc with operator delete.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    // Relaxed order is enough for a bare count, since no other data is published through it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for zero bytes, which would look like exhausted memory, so one byte
    // is asked for instead.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

__attribute__((noinline)) void operator delete(void* memory) noexcept
{
    std::free(memory);
}

// The form the compiler may call when it knows the object's size. It has to end in free as well,
// because the memory came from malloc.
__attribute__((noinline)) void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// 1920 x 1080 x 3 = 6,220,800 bytes, the size of one output picture.
constexpr size_t kBgrBytes = static_cast<size_t>(kWidth) * kHeight * 3;

// One contiguous I420 picture (as OpenCV wants it) seen through the planar buffer contract.
class I420Frame final : public OVN8::MFF::IPlanarBuffer {
public:
    // One and a half bytes a pixel: 2,073,600 of Y, then 518,400 each of U and V, 3,110,400 in
    // all.
    I420Frame() : pixels(static_cast<size_t>(kWidth) * kHeight * 3 / 2)
    {
        // Values stay within 16 to 235: index 0 gives 16, index 1 gives 16 + 7919 % 220 = 235,
        // index 2 gives 234.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(16 + (i * 7919) % 220);
    }
    using OVN8::MFF::IPlanarBuffer::QueryContract;
    // Declaring this overload hides the base class's others of the same name, which the using line
    // above brings back.
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::MFF::IPlanarBuffer, OVN8::MFF::IMultimediaBuffer>(this, typeName);
    }
    uint64_t GetTimeStamp() const override { return 0; }
    uint32_t GetSize() const override { return static_cast<uint32_t>(pixels.size()); }
    // The frame lives on the benchmark's stack, so counting references must never delete it; both
    // calls do nothing.
    void AddRef() override {}
    void Release() override {}
    uint8_t* GetY() override { return pixels.data(); }
    uint8_t* GetU() override { return pixels.data() + kWidth * kHeight; }
    // V starts right after U, at 2,073,600 + 518,400 = 2,592,000. The pointers, sizes and strides
    // must all describe the one layout made in the constructor.
    uint8_t* GetV() override { return GetU() + GetSizeU(); }
    uint32_t GetSizeY() const override { return kWidth * kHeight; }
    uint32_t GetSizeU() const override { return kWidth / 2 * kHeight / 2; }
    uint32_t GetSizeV() const override { return GetSizeU(); }
    int32_t GetStrideY() const override { return kWidth; }
    int32_t GetStrideU() const override { return kWidth / 2; }
    int32_t GetStrideV() const override { return kWidth / 2; }
    int32_t GetWidth() const override { return kWidth; }
    int32_t GetHeight() const override { return kHeight; }

    std::vector<uint8_t> pixels;
};

std::vector<uint8_t> Nv12Frame()
{
    // As many bytes as I420, but after the Y plane the U and V samples alternate in one plane of
    // 540 rows.
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3 / 2);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(16 + (i * 7919) % 220);
    return pixels;
}

// Runs body once untimed, then counts allocations over the timed loop.
template <class Body> void Measure(benchmark::State& state, Body body)
{
    // Buffers that grow on first use do so here, so the count shows what a steady stream of frames
    // costs.
    body();
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        body();
        // Makes the compiler treat the written pixels as read by someone, so it cannot drop the
        // conversion.
        benchmark::ClobberMemory();
    }
    const uint64_t after = allocations.load();
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
    // Output bytes are counted for every converter, which lets the rates be compared with the
    // memcpy directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBgrBytes));
}

void I420_FrameConverter(benchmark::State& state)
{
    I420Frame frame;
    OVN8::Framework::FrameConverter converter(nullptr, OvnCv::PixelFormatBgr24);
    Measure(state, [&] {
        converter.Convert(&frame, OVN8::Framework::Helper::Region{});
        benchmark::DoNotOptimize(converter.GetData());
    });
}

void I420_FrameConverterIntoVector(benchmark::State& state)
{
    I420Frame frame;
    OVN8::Framework::FrameConverter converter(nullptr, OvnCv::PixelFormatBgr24);
    // Kept across frames: memory the converter gives it in the untimed call is still there for the
    // timed ones.
    std::vector<uint8_t> out;
    Measure(state, [&] {
        converter.Convert(&frame, out, OVN8::Framework::Helper::Region{});
        benchmark::DoNotOptimize(out.data());
    });
}

void I420_Libyuv(benchmark::State& state)
{
    I420Frame frame;
    std::vector<uint8_t> out(kBgrBytes);
    Measure(state, [&] {
        // What libyuv calls RGB24 lies in memory as B, G, R, so this is the same layout as the
        // other outputs.
        libyuv::I420ToRGB24(frame.GetY(), kWidth, frame.GetU(), kWidth / 2, frame.GetV(), kWidth / 2, out.data(),
                            kWidth * 3, kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    });
}

void I420_OpenCv(benchmark::State& state)
{
    // The setting holds for the whole process, so each OpenCV benchmark makes it itself and does
    // not depend on which ones ran before.
    cv::setNumThreads(1);
    I420Frame frame;
    // A header over the frame's own memory, without a copy, so frame must outlive it. OpenCV takes
    // I420 as one channel of 1620 rows: 1080 of Y and 540 rows' worth of U and V.
    const cv::Mat source(kHeight * 3 / 2, kWidth, CV_8UC1, frame.pixels.data());
    // Already of the result's size and type, so cvtColor writes into it and allocates no new
    // picture.
    cv::Mat out(kHeight, kWidth, CV_8UC3);
    Measure(state, [&] {
        cv::cvtColor(source, out, cv::COLOR_YUV2BGR_I420);
        benchmark::DoNotOptimize(out.data);
    });
}

void Bgr_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> source(kBgrBytes, 1);
    std::vector<uint8_t> out(kBgrBytes);
    Measure(state, [&] {
        std::memcpy(out.data(), source.data(), kBgrBytes);
        benchmark::DoNotOptimize(out.data());
    });
}

void Nv12_ConvertNv12ToBgr(benchmark::State& state)
{
    auto frame = Nv12Frame();
    LprVimora::GpuBuffer target(kWidth, kHeight);
    Measure(state, [&] {
        LprVimora::ConvertNv12ToBgr(kWidth, kHeight, kWidth, frame.data(), &target);
        benchmark::DoNotOptimize(target.GetData());
    });
}

void Nv12_Libyuv(benchmark::State& state)
{
    auto frame = Nv12Frame();
    std::vector<uint8_t> out(kBgrBytes);
    Measure(state, [&] {
        // The UV plane's stride is the full width: 960 pairs of two bytes make 1920 bytes a row.
        libyuv::NV12ToRGB24(frame.data(), kWidth, frame.data() + kWidth * kHeight, kWidth, out.data(), kWidth * 3,
                            kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    });
}

void Nv12_OpenCv(benchmark::State& state)
{
    cv::setNumThreads(1);
    auto frame = Nv12Frame();
    const cv::Mat source(kHeight * 3 / 2, kWidth, CV_8UC1, frame.data());
    cv::Mat out(kHeight, kWidth, CV_8UC3);
    Measure(state, [&] {
        cv::cvtColor(source, out, cv::COLOR_YUV2BGR_NV12);
        benchmark::DoNotOptimize(out.data);
    });
}

} // namespace

BENCHMARK(I420_FrameConverter)->Unit(benchmark::kMicrosecond);
BENCHMARK(I420_FrameConverterIntoVector)->Unit(benchmark::kMicrosecond);
BENCHMARK(I420_Libyuv)->Unit(benchmark::kMicrosecond);
BENCHMARK(I420_OpenCv)->Unit(benchmark::kMicrosecond);
BENCHMARK(Bgr_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(Nv12_ConvertNv12ToBgr)->Unit(benchmark::kMicrosecond);
BENCHMARK(Nv12_Libyuv)->Unit(benchmark::kMicrosecond);
BENCHMARK(Nv12_OpenCv)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
