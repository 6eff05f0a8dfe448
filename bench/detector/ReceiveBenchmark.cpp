// What Receive costs a host per frame, beside what the SDK itself spends.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "HostKit/Buffers.h"
#include "HostKit/ContractBase.h"
#include "HostKit/Logger.h"
#include "ScriptedSdk.h"
#include "VimoraLpr.h"

namespace {

// Host objects that accept everything and keep nothing, so a long run measures the
// plug-in and not the recorder.
class NullArgs : public OVN8::Analytics::ITargetAdjuster {
public:
    using OVN8::Analytics::ITarget::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return HostKit::Answers<NullArgs, OVN8::Analytics::ITarget, OVN8::Analytics::ITargetAdjuster,
                                OVN8::Analytics::IEventArgsAdjuster>::Query(this, typeName);
    }
    uint64_t GetTimeStamp() const override { return 0; }
    int32_t GetLifeState() const override { return 0; }
    OVN8::Rect GetRect() const override { return {}; }
    int32_t GetObjectClass() const override { return 0; }
    uint32_t GetId() const override { return 0; }
    double GetConfidence() const override { return 0; }
    uint32_t GetParentId() const override { return 0; }
    void SetLifeState(int32_t) override {}
    void SetRectangle(const double*) override {}
    int32_t SetValue(const char*, bool) override { return 0; }
    int32_t SetValue(const char*, int32_t) override { return 0; }
    int32_t SetValue(const char*, double) override { return 0; }
    int32_t SetValue(const char*, const char*) override { return 0; }
    int32_t SetRectangleArray(const char*, OVN8::IRectangleEnumerator*) override { return 0; }
    int32_t SetMask(const char*, OVN8::IMask*) override { return 0; }
    int32_t SetPolylineArray(const char*, OVN8::IPolylineEnumerator*) override { return 0; }
    int32_t SetMultimediaBuffer(const char*, OVN8::MFF::IMultimediaBuffer* buffer) override
    {
        if (buffer)
            buffer->Release();
        return 0;
    }
    int32_t SetValue(const char*) override { return 0; }
};

class NullEvent final : public OVN8::Analytics::IDetectorEvent {
public:
    using OVN8::Analytics::IDetectorEvent::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return HostKit::Answers<NullEvent, OVN8::Analytics::IDetectorEvent>::Query(this, typeName);
    }
    const char* GetName() const override { return ""; }
    void Commit() override {}
    void Cancel() override {}
    OVN8::Analytics::IEventArgsAdjuster* GetArgsAdjuster() override { return &args; }
    NullArgs args;
};

class NullEventFactory final : public OVN8::Analytics::IDetectorEventFactory {
public:
    using OVN8::Analytics::IDetectorEventFactory::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return HostKit::Answers<NullEventFactory, OVN8::Analytics::IDetectorEventFactory>::Query(this, typeName);
    }
    OVN8::Analytics::IDetectorEvent* CreateEvent(OVN8::Analytics::IDetector*, const char*, uint64_t, int32_t) override
    {
        return &event;
    }
    OVN8::Analytics::IDetectorEvent* CreateTargetsEvent(OVN8::Analytics::IDetector*, const char*, uint64_t) override
    {
        return &event;
    }
    NullEvent event;
};

class NullTargets final : public OVN8::Analytics::ITargetEnumerator {
public:
    using OVN8::Analytics::ITargetEnumerator::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return HostKit::Answers<NullTargets, OVN8::Analytics::ITargetEnumerator, OVN8::MFF::IMultimediaBuffer>::Query(
            this, typeName);
    }
    uint64_t GetTimeStamp() const override { return 0; }
    uint32_t GetSize() const override { return 0; }
    void AddRef() override {}
    void Release() override {}
    bool MoveNext() override { return false; }
    OVN8::IContract* Current() override { return nullptr; }
    void Reset() override {}
    OVN8::Analytics::ITargetAdjuster* AddTarget() override { return &target; }
    NullArgs target;
};

class NullTargetFactory final : public OVN8::Analytics::ITargetEnumeratorFactory {
public:
    using OVN8::Analytics::ITargetEnumeratorFactory::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return HostKit::Answers<NullTargetFactory, OVN8::Analytics::ITargetEnumeratorFactory>::Query(this, typeName);
    }
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    OVN8::Analytics::ITargetEnumerator* CreateTargetEnumerator(uint64_t) override { return &targets; }
    NullTargets targets;
};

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
