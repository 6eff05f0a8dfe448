#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HostKit/Properties.h"
#include "OVN8/Contracts.h"

namespace HostKit {

class RecordingEventFactory;

// One host event. It stays alive in the factory's record after the plug-in has
// committed or cancelled it.
class RecordingEvent final : public OVN8::Analytics::IDetectorEvent {
public:
    RecordingEvent(OVN8::Analytics::IDetector* sender, std::string name, uint64_t time, int32_t phase,
                   bool targetsEvent, bool withAdjuster);

    using OVN8::Analytics::IDetectorEvent::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    const char* GetName() const override { return name.c_str(); }
    void Commit() override { ++commits; }
    void Cancel() override { ++cancels; }
    OVN8::Analytics::IEventArgsAdjuster* GetArgsAdjuster() override { return withAdjuster ? &args : nullptr; }

    OVN8::Analytics::IDetector* sender;
    std::string name;
    uint64_t time;
    int32_t phase;
    bool targetsEvent;
    bool withAdjuster;
    RecordingArgs args;
    int commits = 0;
    int cancels = 0;

    bool Committed() const { return commits == 1 && cancels == 0; }
    bool Cancelled() const { return cancels == 1 && commits == 0; }
};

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

// Event factory that records every event it creates. Optionally offers a
// statistics sink, and can be told to answer null events or events without an
// adjuster, or to make every setter fail.
class RecordingEventFactory final : public OVN8::Analytics::IDetectorEventFactory {
public:
    using OVN8::Analytics::IDetectorEventFactory::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    OVN8::Analytics::IDetectorEvent* CreateEvent(OVN8::Analytics::IDetector* sender, const char* name, uint64_t time,
                                                 int32_t phase) override;
    OVN8::Analytics::IDetectorEvent* CreateTargetsEvent(OVN8::Analytics::IDetector* sender, const char* name,
                                                        uint64_t time) override;

    std::vector<RecordingEvent*> Events() const;
    std::vector<RecordingEvent*> Events(const std::string& name) const;
    // Every event either committed or cancelled exactly once.
    bool AllSettled() const;
    void Clear();

    RecordingSink* sink = nullptr; // offered through QueryContract when set
    bool nullEvents = false;
    bool withoutAdjuster = false;
    int32_t setterAnswer = 0;
    // Setter answers by property name, given to every new event.
    std::map<std::string, int32_t> setterAnswers;

private:
    OVN8::Analytics::IDetectorEvent* Make(OVN8::Analytics::IDetector* sender, const char* name, uint64_t time,
                                          int32_t phase, bool targets);
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<RecordingEvent>> events;
};

} // namespace HostKit
