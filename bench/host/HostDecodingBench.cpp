// How much faster than real time the host decodes a 1920x1080 H.264 file and hands
// its frames out as buffers (the work ovn-host --no-plugin does), on one core.
// "xRealTime" is the clip's duration over the time taken; the goal is at least 3.
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

#include "ClipWriter.h"
#include "FrameSource.h"
#include "HostBuffers.h"
#include "SceneGen/SceneGenerator.h"

namespace {

constexpr int kFrames = 75; // 3 s at 25 fps
constexpr double kFrameRate = 25;

// The clip is rendered and encoded once per run, in the temporary folder.
const std::string& Clip()
{
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / ("ovn-host-bench-" + std::to_string(getpid()) + ".mp4")).string();
        SceneGen::SceneConfig config; // 1920x1080
        config.frames = kFrames;
        config.vehicles = 4;
        SceneGen::SceneGenerator generator(config);
        OvnHost::ClipWriter writer(file, config.width, config.height, static_cast<int>(kFrameRate), "libx264");
        cv::Mat bgr, i420;
        OvnHost::Frame frame;
        for (int index = 0; index < kFrames && generator.Next(bgr); ++index) {
            cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
            frame.Allocate(bgr.cols, bgr.rows);
            const uint8_t* data = i420.ptr<uint8_t>();
            std::copy_n(data, frame.y.size(), frame.y.begin());
            std::copy_n(data + frame.y.size(), frame.u.size(), frame.u.begin());
            std::copy_n(data + frame.y.size() + frame.u.size(), frame.v.size(), frame.v.begin());
            writer.Write(frame);
        }
        writer.Close();
        std::atexit([] { std::filesystem::remove(Clip()); });
        return file;
    }();
    return path;
}

template <bool Nv12> void DecodeAndHandOut(benchmark::State& state)
{
    const std::string& clip = Clip();
    long frames = 0;
    for (auto _ : state) {
        auto source = OvnHost::OpenSource(clip, OvnHost::SourceOptions{});
        while (true) {
            auto frame = std::make_shared<OvnHost::Frame>();
            if (!source->Next(*frame))
                break;
            OVN8::MFF::IMultimediaBuffer* buffer = nullptr;
            if constexpr (Nv12)
                buffer = new OvnHost::Nv12FrameBuffer(*frame);
            else
                buffer = new OvnHost::PlanarFrameBuffer(frame);
            benchmark::DoNotOptimize(buffer->GetSize());
            buffer->Release();
            ++frames;
        }
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    // Frames per second of wall time over the file's own frame rate.
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(frames) / kFrameRate, benchmark::Counter::kIsRate);
}

BENCHMARK(DecodeAndHandOut<false>)->Name("Decode1080pH264/planar")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeAndHandOut<true>)->Name("Decode1080pH264/nv12")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
