// What Receive costs a host per frame, beside what the SDK itself spends.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "Detector/VimoraLpr.h"
#include "HostKit/Buffers.h"
#include "HostKit/Logger.h"
#include "NullHost.h"
#include "ScriptedSdk.h"

namespace {

using BenchSupport::NullEventFactory;
using BenchSupport::NullTargetFactory;

constexpr uint64_t kFrameTime = 1'700'000'000'000;

struct Rig {
    explicit Rig(LprVimora::DetectorKind kind)
        : detector(&events, &logger, "/opt/plugins", &targetFactory, kind), frame(1920, 1080, kFrameTime)
    {
        ScriptedSdk::Sdk::Instance().Reset();
        detector.SetValue("countries", "Russia");
        // Until the engine is ready frames are let through unrecognised. Afterwards every
        // frame carries the time of the last one let through.
        while (ScriptedSdk::Sdk::Instance().GetCounts().pushFrames == 0) {
            frame.timeStamp += 200;
            detector.Receive(&frame);
            std::this_thread::yield();
        }
        // A million frames described one by one would measure the recorder.
        ScriptedSdk::Sdk::Instance().KeepFrameRecords(false);
    }
    HostKit::RecordingLogger logger{3};
    NullEventFactory events;
    NullTargetFactory targetFactory;
    LprVimora::LprDetector detector;
    HostKit::PlanarBuffer frame;
};

long ResidentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Reference: what a host pays anyway for a call that takes a lock.
void BM_Reference_LockedVirtualCall(benchmark::State& state)
{
    std::mutex mutex;
    HostKit::PlanarBuffer frame(16, 16, kFrameTime);
    OVN8::MFF::IMultimediaBuffer* buffer = &frame;
    for (auto _ : state) {
        std::lock_guard lock(mutex);
        benchmark::DoNotOptimize(buffer->GetTimeStamp());
        buffer->Release();
    }
}
BENCHMARK(BM_Reference_LockedVirtualCall);

// Reference: copying one 1920x1080 luma plane, which the plug-in avoids.
void BM_Reference_CopyLumaPlane(benchmark::State& state)
{
    std::vector<uint8_t> source(1920 * 1080, 16), target(1920 * 1080);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Reference_CopyLumaPlane);

void BM_ReceiveWithoutPlates(benchmark::State& state)
{
    Rig rig(LprVimora::DetectorKind::Live);
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.detector.Receive(&rig.frame));
}
BENCHMARK(BM_ReceiveWithoutPlates);

void BM_ReceiveDroppedByInterval(benchmark::State& state)
{
    Rig rig(LprVimora::DetectorKind::Parking);
    // Always too close to the last frame let through.
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.detector.Receive(&rig.frame));
}
BENCHMARK(BM_ReceiveDroppedByInterval);

void BM_ReceiveTwentyLiveTracks(benchmark::State& state)
{
    Rig rig(LprVimora::DetectorKind::Live);
    rig.detector.SetValue("forceReportTimeout", int32_t{0});
    const uint64_t time = rig.frame.timeStamp;
    auto& frame = ScriptedSdk::Sdk::Instance().PlatesAt(time);
    for (int32_t id = 1; id <= 20; ++id)
        frame.Show(ScriptedSdk::PlateTrack(id, "A" + std::to_string(100 + id) + "BC77", 0.9f, {time},
                                           {20 * id, 40 * id, 120, 30}));
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.detector.Receive(&rig.frame));
}
BENCHMARK(BM_ReceiveTwentyLiveTracks);

// Resident memory growth over a million frames, after a warm-up.
void BM_MillionFramesResidentGrowth(benchmark::State& state)
{
    Rig rig(LprVimora::DetectorKind::Live);
    for (int i = 0; i < 10000; ++i)
        rig.detector.Receive(&rig.frame);
    long growth = 0;
    for (auto _ : state) {
        const long before = ResidentKilobytes();
        for (int i = 0; i < 1000000; ++i)
            rig.detector.Receive(&rig.frame);
        growth = ResidentKilobytes() - before;
    }
    state.counters["resident_growth_kB"] = static_cast<double>(growth);
}
BENCHMARK(BM_MillionFramesResidentGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
