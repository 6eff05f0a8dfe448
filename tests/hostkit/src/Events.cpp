#include "HostKit/Events.h"

#include "HostKit/ContractBase.h"

namespace HostKit {

RecordingEvent::RecordingEvent(OVN8::Analytics::IDetector* sender, std::string name, uint64_t time, int32_t phase,
                               bool targetsEvent, bool withAdjuster)
    : sender(sender), name(std::move(name)), time(time), phase(phase), targetsEvent(targetsEvent),
      withAdjuster(withAdjuster)
{
}

const void* RecordingEvent::QueryContract(const char* typeName) const
{
    return Answers<RecordingEvent, OVN8::Analytics::IDetectorEvent>::Query(this, typeName);
}

RecordingSink::~RecordingSink() = default;

const void* RecordingSink::QueryContract(const char* typeName) const
{
    return Answers<RecordingSink, OVN8::Statistics::ISink>::Query(this, typeName);
}

OVN8::Statistics::IMetric* RecordingSink::CreateMetric(const char* name, int32_t periodMs)
{
    if (failCreate)
        return nullptr;
    ++liveMetrics;
    return new RecordingMetric(this, name ? name : "", periodMs);
}

void RecordingSink::Push(OVN8::Statistics::IMetric* metric, int32_t count)
{
    auto* recording = static_cast<RecordingMetric*>(metric);
    if (recording == nullptr)
        return;
    std::lock_guard lock(mutex);
    pushes.push_back({recording->name, recording->value, recording->integral, recording->labels, count});
}

std::vector<RecordingSink::PushRecord> RecordingSink::Pushes() const
{
    std::lock_guard lock(mutex);
    return pushes;
}

void RecordingSink::Clear()
{
    std::lock_guard lock(mutex);
    pushes.clear();
}

RecordingMetric::RecordingMetric(RecordingSink* sink, std::string name, int32_t periodMs)
    : sink(sink), name(std::move(name)), periodMs(periodMs)
{
}

const void* RecordingMetric::QueryContract(const char* typeName) const
{
    return Answers<RecordingMetric, OVN8::Statistics::IMetric, OVN8::IDestroyable>::Query(this, typeName);
}

void RecordingMetric::Destroy()
{
    --sink->liveMetrics;
    delete this;
}

void RecordingMetric::SetValue(double newValue)
{
    value = newValue;
    integral = false;
}

void RecordingMetric::SetValue(uint64_t newValue)
{
    value = static_cast<double>(newValue);
    integral = true;
}

void RecordingMetric::SetLabel(const char* key, const char* labelValue)
{
    for (auto& [k, v] : labels)
        if (k == key) {
            v = labelValue;
            return;
        }
    labels.emplace_back(key, labelValue);
}

const void* RecordingEventFactory::QueryContract(const char* typeName) const
{
    if (sink != nullptr && OVN8::IsContract<OVN8::Statistics::ISink>(typeName))
        return static_cast<const OVN8::Statistics::ISink*>(sink);
    return Answers<RecordingEventFactory, OVN8::Analytics::IDetectorEventFactory>::Query(this, typeName);
}

OVN8::Analytics::IDetectorEvent* RecordingEventFactory::Make(OVN8::Analytics::IDetector* sender, const char* name,
                                                             uint64_t time, int32_t phase, bool targets)
{
    if (nullEvents)
        return nullptr;
    auto event = std::make_unique<RecordingEvent>(sender, name ? name : "", time, phase, targets, !withoutAdjuster);
    event->args.answer = setterAnswer;
    event->args.answers = setterAnswers;
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    return events.back().get();
}

OVN8::Analytics::IDetectorEvent* RecordingEventFactory::CreateEvent(OVN8::Analytics::IDetector* sender,
                                                                    const char* name, uint64_t time, int32_t phase)
{
    return Make(sender, name, time, phase, false);
}

OVN8::Analytics::IDetectorEvent* RecordingEventFactory::CreateTargetsEvent(OVN8::Analytics::IDetector* sender,
                                                                           const char* name, uint64_t time)
{
    return Make(sender, name, time, 0, true);
}

std::vector<RecordingEvent*> RecordingEventFactory::Events() const
{
    std::lock_guard lock(mutex);
    std::vector<RecordingEvent*> all;
    for (const auto& event : events)
        all.push_back(event.get());
    return all;
}

std::vector<RecordingEvent*> RecordingEventFactory::Events(const std::string& name) const
{
    std::lock_guard lock(mutex);
    std::vector<RecordingEvent*> named;
    for (const auto& event : events)
        if (event->name == name)
            named.push_back(event.get());
    return named;
}

bool RecordingEventFactory::AllSettled() const
{
    std::lock_guard lock(mutex);
    for (const auto& event : events)
        if (event->commits + event->cancels != 1)
            return false;
    return true;
}

void RecordingEventFactory::Clear()
{
    std::lock_guard lock(mutex);
    events.clear();
}

} // namespace HostKit
