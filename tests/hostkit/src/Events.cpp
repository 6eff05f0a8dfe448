/*
 * Stands in for the host's statistics sink and event factory and records what a detector does with
 * them. The sink hands out metrics and counts the live ones; a metric holds its latest value and
 * labels, and Push copies that state into a list under the mutex, so it can be read after the
 * metric is gone. The event factory lets its base class build events, then loads them with the
 * failures a test asked for.
 */
#include "HostKit/Events.h"

#include "OVN8/ContractName.h"

namespace HostKit {

RecordingSink::~RecordingSink() = default;

const void* RecordingSink::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::Statistics::ISink>(this, typeName);
}

OVN8::Statistics::IMetric* RecordingSink::CreateMetric(const char* name, int32_t periodMs)
{
    // A refused creation is not counted, so liveMetrics still balances against Destroy.
    if (failCreate)
        return nullptr;
    ++liveMetrics;
    return new RecordingMetric(this, name ? name : "", periodMs);
}

void RecordingSink::Push(OVN8::Statistics::IMetric* metric, int32_t count)
{
    // The downcast holds only for metrics made by CreateMetric; null stays null and is ignored.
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
    return OVN8::QueryAnswer<OVN8::Statistics::IMetric, OVN8::IDestroyable>(this, typeName);
}

void RecordingMetric::Destroy()
{
    // The metric reaches the sink through its own member, so this must precede the delete, and the
    // sink must outlive its metrics.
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
    // Integers above 2^53 may be rounded by the double; integral remembers which overload was
    // used.
    value = static_cast<double>(newValue);
    integral = true;
}

void RecordingMetric::SetLabel(const char* key, const char* labelValue)
{
    // A repeated key overwrites its value in place, so labels hold one entry per key in first-set
    // order.
    for (auto& [k, v] : labels)
        if (k == key) {
            v = labelValue;
            return;
        }
    labels.emplace_back(key, labelValue);
}

OVN8::Analytics::IDetectorEvent* RecordingEventFactory::Rig(OVN8::Analytics::IDetectorEvent* event) const
{
    // Settings are copied when the event is made, so later changes to the factory affect only
    // later events. A null event passes through.
    if (auto* made = static_cast<RecordingEvent*>(event)) {
        made->withAdjuster = !withoutAdjuster;
        made->args.answer = setterAnswer;
        made->args.answers = setterAnswers;
    }
    return event;
}

OVN8::Analytics::IDetectorEvent* RecordingEventFactory::CreateEvent(OVN8::Analytics::IDetector* sender,
                                                                    const char* name, uint64_t time, int32_t phase)
{
    return nullEvents ? nullptr : Rig(EventFactory::CreateEvent(sender, name, time, phase));
}

OVN8::Analytics::IDetectorEvent* RecordingEventFactory::CreateTargetsEvent(OVN8::Analytics::IDetector* sender,
                                                                           const char* name, uint64_t time)
{
    return nullEvents ? nullptr : Rig(EventFactory::CreateTargetsEvent(sender, name, time));
}

} // namespace HostKit
