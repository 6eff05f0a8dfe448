#include "Reporting/ChannelState.h"

namespace VMUtils {

namespace {
constexpr const char* kLabelKey = "Detector";
constexpr const char* kLabelValue = "VMLprDetector";
} // namespace

void ChannelState::MetricDestroyer::operator()(OVN8::Statistics::IMetric* metric) const noexcept
{
    try {
        metric->Destroy();
    } catch (...) {
        // Nothing more can be done for a metric the host fails to destroy.
    }
}

ChannelState::ChannelState(OVN8::Statistics::ISink* sink, int32_t periodMs) : statisticsSink(sink)
{
    if (statisticsSink == nullptr)
        return;
    // If anything throws, the members already made destroy their metrics in reverse order.
    processedMetric.reset(statisticsSink->CreateMetric("processed_ps", periodMs));
    recognizedMetric.reset(statisticsSink->CreateMetric("recognized_lps", periodMs));
    errorsMetric.reset(statisticsSink->CreateMetric("errors", periodMs));
    // A metric the sink refused stays null and is skipped from then on.
    for (auto* metric : {processedMetric.get(), recognizedMetric.get(), errorsMetric.get()})
        if (metric != nullptr)
            metric->SetLabel(kLabelKey, kLabelValue);
}

void ChannelState::ComputeRates(int64_t periodMs)
{
    // An empty period has no rate; it must not publish infinity.
    const double factor = periodMs > 0 ? 1000.0 / static_cast<double>(periodMs) : 0.0;
    processedPerSecond = static_cast<double>(processedFrames) * factor;
    recognizedSnapshot = recognizedPlates;
    errorsSnapshot = processingErrors;
    processedFrames = 0;
}

void ChannelState::Publish()
{
    if (statisticsSink == nullptr)
        return;
    PublishOne(processedMetric.get(), processedPerSecond);
    PublishOne(recognizedMetric.get(), recognizedSnapshot);
    PublishOne(errorsMetric.get(), errorsSnapshot);
}

void ChannelState::PublishOne(OVN8::Statistics::IMetric* metric, double value)
{
    if (metric == nullptr)
        return;
    metric->SetValue(value);
    statisticsSink->Push(metric, 1);
}

void ChannelState::PublishOne(OVN8::Statistics::IMetric* metric, uint64_t value)
{
    if (metric == nullptr)
        return;
    metric->SetValue(value);
    statisticsSink->Push(metric, 1);
}

} // namespace VMUtils
