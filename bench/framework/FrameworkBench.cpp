// Cost of the framework's event and target paths against the bare host calls they
// wrap; compare each pair in the same run (framework / raw).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "EventRaising.h"
#include "LpTextMasker.h"
#include "NullHost.h"
#include "TargetsReportingHelper.h"

namespace {

using BenchSupport::NullEventFactory;
using NullEnumeratorFactory = BenchSupport::NullTargetFactory;

// At 400 characters the text is beyond any small-string buffer, so each copy of it as a
// std::string costs a heap allocation.
const std::string kJson(400, 'j');

void RawHostEvent(benchmark::State& state)
{
    NullEventFactory host;
    OVN8::Analytics::IDetectorEventFactory* factory = &host;
    for (auto _ : state) {
        // Hides from the compiler which object the pointer refers to, so the calls stay virtual,
        // as they are against a real host.
        benchmark::DoNotOptimize(factory);
        auto* event = factory->CreateEvent(nullptr, "plateRecognized", 1, 3);
        auto* args = event->GetArgsAdjuster();
        args->SetValue("DetectorsGroup", "LprDetector");
        // The braces make the argument exactly an int32_t, which settles the SetValue overload.
        args->SetValue("ObjectId", int32_t{5});
        args->SetValue("Json", kJson.c_str());
        event->Commit();
    }
}
BENCHMARK(RawHostEvent);

void FrameworkEvent(benchmark::State& state)
{
    NullEventFactory host;
    // Built outside the loop, so only the cost per event is measured. The group name goes in here,
    // where the raw version sets DetectorsGroup by hand on each event.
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
        // Eight targets a list, with the same rectangle and class as in FrameworkTargetList;
        // change both together or the pair stops being comparable.
        for (uint32_t id = 0; id < 8; ++id) {
            auto* target = list->AddTarget();
            target->SetLifeState(0);
            target->SetRectangle(rect);
            // Names the base through which the properties are set, on the same object whose state
            // and rectangle were set above.
            auto* args = static_cast<OVN8::Analytics::IEventArgsAdjuster*>(target);
            args->SetValue("ObjectId", static_cast<int32_t>(id));
            args->SetValue("ObjectClassEnum", int32_t{3});
        }
        auto* event = factory->CreateTargetsEvent(nullptr, "TargetList", list->GetTimeStamp());
        auto* args = event->GetArgsAdjuster();
        args->SetValue("DetectorsGroup", "LprDetector");
        // The filled list travels as a property of the event, so it is attached before Commit.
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
        // Nothing here sends the report explicitly: it goes out of scope at the end of each pass,
        // and whatever its destructor does is timed with the rest.
        auto report = helper->BeginReport(1);
        for (uint32_t id = 0; id < 8; ++id)
            benchmark::DoNotOptimize(report.AddTarget(id, 3, 0, &rect));
    }
}
BENCHMARK(FrameworkTargetList);

// The floor for MaskPlateText: the same eight characters copied without a mask, so the difference
// between the two is the masking.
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
    // The mask is handed over once, outside the loop, so only applying it is measured.
    const OVN8::Framework::LpTextMasker masker(nullptr, "3-");
    for (auto _ : state) {
        std::string masked = masker.Apply(text);
        benchmark::DoNotOptimize(masked);
    }
}
BENCHMARK(MaskPlateText);

} // namespace

BENCHMARK_MAIN();
