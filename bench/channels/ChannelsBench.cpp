// Several cameras at once: each channel is its own detector on its own thread, fed the
// same pre-rendered road scene, as a host with many cameras would. The figures are the
// frames per second of all channels together and of one channel, and the process's
// resident memory while they run (the growth from 1 to 16 channels over 15 is what one
// channel costs).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include <opencv2/imgproc.hpp>

#include "Detector/VimoraLpr.h"
#include "HostKit/Host.h"
#include "OVN8/ContractName.h"
#include "SceneGen/SceneGenerator.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 150;
constexpr uint64_t kFrameStepMs = 40;
// The build's library folder, where the plug-in's networks lie as they would in a host.
constexpr const char* modulePath = OVN_BINARY_DIR "/lib";

struct I420Frame {
    std::vector<uint8_t> y, u, v;
};

// The scene is rendered once; every channel reads the same pixels.
const std::vector<I420Frame>& SceneFrames()
{
    static const std::vector<I420Frame> frames = [] {
        SceneGen::SceneConfig config;
        config.width = kWidth;
        config.height = kHeight;
        config.frames = kFrames;
        config.vehicles = 4;
        config.seed = 7;
        SceneGen::SceneGenerator generator(config);
        std::vector<I420Frame> rendered;
        cv::Mat bgr, i420;
        while (generator.Next(bgr)) {
            cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
            const uint8_t* data = i420.ptr<uint8_t>();
            const size_t luma = static_cast<size_t>(kWidth) * kHeight, chroma = luma / 4;
            rendered.push_back({{data, data + luma},
                                {data + luma, data + luma + chroma},
                                {data + luma + chroma, data + luma + 2 * chroma}});
        }
        return rendered;
    }();
    return frames;
}

// A host frame over shared pixels with this channel's own time stamp.
class SceneFrame final : public OVN8::MFF::IPlanarBuffer {
public:
    using OVN8::MFF::IPlanarBuffer::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::MFF::IPlanarBuffer>(this, typeName);
    }
    uint64_t GetTimeStamp() const override { return time; }
    uint32_t GetSize() const override { return GetSizeY() + GetSizeU() + GetSizeV(); }
    void AddRef() override {}
    void Release() override {}
    uint8_t* GetY() override { return const_cast<uint8_t*>(frame->y.data()); }
    uint8_t* GetU() override { return const_cast<uint8_t*>(frame->u.data()); }
    uint8_t* GetV() override { return const_cast<uint8_t*>(frame->v.data()); }
    uint32_t GetSizeY() const override { return static_cast<uint32_t>(frame->y.size()); }
    uint32_t GetSizeU() const override { return static_cast<uint32_t>(frame->u.size()); }
    uint32_t GetSizeV() const override { return static_cast<uint32_t>(frame->v.size()); }
    int32_t GetStrideY() const override { return kWidth; }
    int32_t GetStrideU() const override { return kWidth / 2; }
    int32_t GetStrideV() const override { return kWidth / 2; }
    int32_t GetWidth() const override { return kWidth; }
    int32_t GetHeight() const override { return kHeight; }

    const I420Frame* frame = nullptr;
    uint64_t time = 0;
};

// The SDK logs for the whole process through the logger of the first engine made, as in
// a host, where every detector has the module's logger. Here each channel brings its own
// host, so the first engine is made on a host that lives as long as the process.
struct FirstEngine {
    FirstEngine()
    {
        SceneFrame frame;
        frame.frame = &SceneFrames().front();
        frame.time = 1'700'000'000'000;
        detector.Receive(&frame);
    }
    HostKit::Host host;
    LprVimora::LprDetector detector{&host.events, &host.logger, modulePath, &host.targets,
                                    LprVimora::DetectorKind::Live};
};

double ResidentMegabytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

void PinSdkLogger()
{
    static FirstEngine first;
}

void Channels(benchmark::State& state)
{
    PinSdkLogger();
    const auto& frames = SceneFrames();
    HostKit::Host host;
    LprVimora::LprDetector detector(&host.events, &host.logger, modulePath, &host.targets,
                                    LprVimora::DetectorKind::Live);
    detector.SetValue("countries", "Russia;Germany;France;Poland;Spain;Netherlands;USA;Brazil");
    SceneFrame frame;
    uint64_t index = 0;
    auto feed = [&] {
        frame.frame = &frames[index % frames.size()];
        frame.time = 1'700'000'000'000 + index * kFrameStepMs;
        ++index;
        return detector.Receive(&frame);
    };
    // Engines are built on their own threads: frames before that are only accepted.
    while (!host.logger.Contains("Finished initializing lpr detector.")) {
        feed();
        std::this_thread::yield();
    }
    for (auto _ : state) {
        if (feed() != 0)
            state.SkipWithError("Receive failed");
        // The recorder would otherwise keep every event of a long run.
        if (index % 256 == 0) {
            host.events.Clear();
            host.targets.Clear();
            host.logger.Clear();
            host.sink.Clear();
        }
    }
    // Every channel still holds its detector here.
    state.counters["rss_mb"] = benchmark::Counter(ResidentMegabytes(), benchmark::Counter::kAvgThreads);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["fps_per_channel"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads);
}

} // namespace

BENCHMARK(Channels)->Threads(1)->Threads(4)->Threads(16)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);

BENCHMARK_MAIN();
