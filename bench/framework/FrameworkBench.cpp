// Cost of the framework's event and target paths against the bare host calls they
// wrap; compare each pair in the same run (framework / raw).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "EventRaising.h"
#include "LpTextMasker.h"
#include "TargetsReportingHelper.h"

namespace {

// Host stand-ins that accept everything and keep nothing.
struct NullArgs : OVN8::Analytics::IEventArgsAdjuster {
    const void* QueryContract(const char*) const override { return nullptr; }
    int32_t SetValue(const char*, bool) override { return 0; }
    int32_t SetValue(const char*, int32_t) override { return 0; }
    int32_t SetValue(const char*, double) override { return 0; }
    int32_t SetValue(const char*, const char*) override { return 0; }
    int32_t SetRectangleArray(const char*, OVN8::IRectangleEnumerator*) override { return 0; }
    int32_t SetMask(const char*, OVN8::IMask*) override { return 0; }
    int32_t SetPolylineArray(const char*, OVN8::IPolylineEnumerator*) override { return 0; }
    int32_t SetMultimediaBuffer(const char*, OVN8::MFF::IMultimediaBuffer* buffer) override
    {
        buffer->Release();
        return 0;
    }
    int32_t SetValue(const char*) override { return 0; }
};

struct NullEvent : OVN8::Analytics::IDetectorEvent {
    const void* QueryContract(const char*) const override { return nullptr; }
    const char* GetName() const override { return ""; }
    void Commit() override {}
    void Cancel() override {}
    OVN8::Analytics::IEventArgsAdjuster* GetArgsAdjuster() override { return &args; }
    NullArgs args;
};

struct NullEventFactory : OVN8::Analytics::IDetectorEventFactory {
    const void* QueryContract(const char*) const override { return nullptr; }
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

struct NullTarget : OVN8::Analytics::ITargetAdjuster {
    const void* QueryContract(const char*) const override { return nullptr; }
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
    int32_t SetMultimediaBuffer(const char*, OVN8::MFF::IMultimediaBuffer*) override { return 0; }
    int32_t SetValue(const char*) override { return 0; }
};

struct NullEnumerator : OVN8::Analytics::ITargetEnumerator {
    const void* QueryContract(const char*) const override { return nullptr; }
    uint64_t GetTimeStamp() const override { return 1; }
    uint32_t GetSize() const override { return 0; }
    void AddRef() override {}
    void Release() override {}
    bool MoveNext() override { return false; }
    OVN8::IContract* Current() override { return nullptr; }
    void Reset() override {}
    OVN8::Analytics::ITargetAdjuster* AddTarget() override { return &target; }
    NullTarget target;
};

struct NullEnumeratorFactory : OVN8::Analytics::ITargetEnumeratorFactory {
    const void* QueryContract(const char*) const override { return nullptr; }
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    OVN8::Analytics::ITargetEnumerator* CreateTargetEnumerator(uint64_t) override { return &enumerator; }
    NullEnumerator enumerator;
};

const std::string kJson(400, 'j');

void RawHostEvent(benchmark::State& state)
{
    NullEventFactory host;
    OVN8::Analytics::IDetectorEventFactory* factory = &host;
    for (auto _ : state) {
        benchmark::DoNotOptimize(factory);
        auto* event = factory->CreateEvent(nullptr, "plateRecognized", 1, 3);
        auto* args = event->GetArgsAdjuster();
        args->SetValue("DetectorsGroup", "LprDetector");
        args->SetValue("ObjectId", int32_t{5});
        args->SetValue("Json", kJson.c_str());
        event->Commit();
    }
}
BENCHMARK(RawHostEvent);

void FrameworkEvent(benchmark::State& state)
{
    NullEventFactory host;
    OVN8::Framework::CDetectorEventFactory factory(nullptr, &host, nullptr, "LprDetector");
    for (auto _ : state) {
        auto event = factory.CreateEvent("plateRecognized", 1);
        event.SetValue("ObjectId", int32_t{5});
        event.SetValue("Json", kJson);
        benchmark::DoNotOptimize(event.Commit());
    }
}
BENCHMARK(FrameworkEvent);

void RawTargetList(benchmark::State& state)
{
    NullEnumeratorFactory targets;
    NullEventFactory host;
    OVN8::Analytics::ITargetEnumeratorFactory* enumerators = &targets;
    OVN8::Analytics::IDetectorEventFactory* factory = &host;
    const double rect[4] = {0.1, 0.2, 0.3, 0.4};
    for (auto _ : state) {
        benchmark::DoNotOptimize(enumerators);
        auto* list = enumerators->CreateTargetEnumerator(1);
        for (uint32_t id = 0; id < 8; ++id) {
            auto* target = list->AddTarget();
            target->SetLifeState(0);
            target->SetRectangle(rect);
            auto* args = static_cast<OVN8::Analytics::IEventArgsAdjuster*>(target);
            args->SetValue("ObjectId", static_cast<int32_t>(id));
            args->SetValue("ObjectClassEnum", int32_t{3});
        }
        auto* event = factory->CreateTargetsEvent(nullptr, "TargetList", list->GetTimeStamp());
        auto* args = event->GetArgsAdjuster();
        args->SetValue("DetectorsGroup", "LprDetector");
        args->SetMultimediaBuffer("TargetList", list);
        event->Commit();
    }
}
BENCHMARK(RawTargetList);

void FrameworkTargetList(benchmark::State& state)
{
    NullEnumeratorFactory targets;
    NullEventFactory host;
    OVN8::Framework::CDetectorEventFactory factory(nullptr, &host, nullptr, "LprDetector");
    auto helper = OVN8::Framework::TargetsReportingHelper::Create(&targets, factory, "LprDetector", false);
    const OVN8::Framework::NormRect rect{0.1, 0.2, 0.3, 0.4};
    for (auto _ : state) {
        auto report = helper->BeginReport(1);
        for (uint32_t id = 0; id < 8; ++id)
            benchmark::DoNotOptimize(report.AddTarget(id, 3, 0, &rect));
    }
}
BENCHMARK(FrameworkTargetList);

void CopyPlateText(benchmark::State& state)
{
    const std::string text = "A123BC77";
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(CopyPlateText);

void MaskPlateText(benchmark::State& state)
{
    const std::string text = "A123BC77";
    const OVN8::Framework::LpTextMasker masker(nullptr, "3-");
    for (auto _ : state) {
        std::string masked = masker.Apply(text);
        benchmark::DoNotOptimize(masked);
    }
}
BENCHMARK(MaskPlateText);

} // namespace

BENCHMARK_MAIN();
