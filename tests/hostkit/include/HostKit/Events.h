#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HostKit/Properties.h"
#include "HostObjects/Events.h"
#include "OVN8/Contracts.h"

namespace HostKit {

using RecordingEvent = HostObjects::Event;

class RecordingMetric;

// Statistics sink that keeps every metric and push.
class RecordingSink final : public OVN8::Statistics::ISink {
public:
    ~RecordingSink() override;
    using OVN8::Statistics::ISink::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    OVN8::Statistics::IMetric* CreateMetric(const char* name, int32_t periodMs) override;
    void Push(OVN8::Statistics::IMetric* metric, int32_t count) override;

    struct PushRecord {
        std::string name;
        double value = 0;
        bool integral = false;
        std::vector<std::pair<std::string, std::string>> labels;
        int32_t count = 0;
    };
    std::vector<PushRecord> Pushes() const;
    // Forgets the pushes so far (long runs).
    void Clear();
    int LiveMetrics() const { return liveMetrics; }
    bool failCreate = false;

private:
    friend class RecordingMetric;
    mutable std::mutex mutex;
    std::vector<PushRecord> pushes;
    std::atomic<int> liveMetrics{0};
};

class RecordingMetric final : public OVN8::Statistics::IMetric {
public:
    RecordingMetric(RecordingSink* sink, std::string name, int32_t periodMs);
    using OVN8::Statistics::IMetric::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    void Destroy() override;
    void SetValue(double value) override;
    void SetValue(uint64_t value) override;
    void SetLabel(const char* key, const char* value) override;

    RecordingSink* sink;
    std::string name;
    int32_t periodMs;
    double value = 0;
    bool integral = false;
    std::vector<std::pair<std::string, std::string>> labels;
};

// Event factory that keeps every event it creates. It can be told to answer null
// events or events without an adjuster, or to make setters fail.
class RecordingEventFactory final : public HostObjects::EventFactory {
public:
    OVN8::Analytics::IDetectorEvent* CreateEvent(OVN8::Analytics::IDetector* sender, const char* name, uint64_t time,
                                                 int32_t phase) override;
    OVN8::Analytics::IDetectorEvent* CreateTargetsEvent(OVN8::Analytics::IDetector* sender, const char* name,
                                                        uint64_t time) override;

    bool nullEvents = false;
    bool withoutAdjuster = false;
    int32_t setterAnswer = 0;
    // Setter answers by property name, given to every new event.
    std::map<std::string, int32_t> setterAnswers;

private:
    OVN8::Analytics::IDetectorEvent* Rig(OVN8::Analytics::IDetectorEvent* event) const;
};

} // namespace HostKit
