#pragma once

#include <cstdint>
#include <memory>

#include "OVN8/Statistics.h"

namespace VMUtils {

// Statistics of one detector: frames processed per second, recognized plates and
// processing errors, published through the host's statistics sink when there is one.
// Used under the detector's lock.
class ChannelState {
public:
    ChannelState(OVN8::Statistics::ISink* sink, int32_t periodMs);
    ChannelState(const ChannelState&) = delete;
    ChannelState& operator=(const ChannelState&) = delete;

    void CountProcessedFrame() noexcept { ++processedFrames; }
    void CountRecognizedPlate() noexcept { ++recognizedPlates; }
    void CountProcessingError() noexcept { ++processingErrors; }

    // Closes a period: the frame rate over it, snapshots of the running totals.
    void ComputeRates(int64_t periodMs);
    // Sends the last computed values.
    void Publish();

    double GetProcessedPerSecond() const noexcept { return processedPerSecond; }
    uint64_t GetRecognizedSnapshot() const noexcept { return recognizedSnapshot; }
    uint64_t GetErrorsSnapshot() const noexcept { return errorsSnapshot; }
    uint64_t GetProcessedFrames() const noexcept { return processedFrames; }
    uint64_t GetRecognizedPlates() const noexcept { return recognizedPlates; }
    uint64_t GetProcessingErrors() const noexcept { return processingErrors; }

private:
    struct MetricDestroyer {
        void operator()(OVN8::Statistics::IMetric* metric) const noexcept;
    };
    using MetricOwner = std::unique_ptr<OVN8::Statistics::IMetric, MetricDestroyer>;

    void PublishOne(OVN8::Statistics::IMetric* metric, double value);
    void PublishOne(OVN8::Statistics::IMetric* metric, uint64_t value);

    OVN8::Statistics::ISink* statisticsSink;
    // Destroyed in reverse order: errors, recognized, processed.
    MetricOwner processedMetric;
    MetricOwner recognizedMetric;
    MetricOwner errorsMetric;
    double processedPerSecond = 0;
    uint64_t recognizedSnapshot = 0;
    uint64_t errorsSnapshot = 0;
    uint64_t processedFrames = 0;
    uint64_t recognizedPlates = 0;
    uint64_t processingErrors = 0;
};

} // namespace VMUtils
