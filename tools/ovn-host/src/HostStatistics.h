/*
 * The metrics side of the host: a sink that accumulates values by name, and the metric object the
 * plug-in sets and pushes. A metric holds just its latest value; nothing reaches the totals until
 * Push. Totals belong to the sink, so they outlast the metric that fed them.
 */
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "OVN8/Contracts.h"

namespace OvnHost {

// Keeps, per metric name, the last value pushed and the sum of all pushes.
class StatisticsSink final : public OVN8::Statistics::ISink {
public:
    using OVN8::Statistics::ISink::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    OVN8::Statistics::IMetric* CreateMetric(const char* name, int32_t periodMs) override;
    void Push(OVN8::Statistics::IMetric* metric, int32_t count) override;

    // Pushing 2 and then 5 leaves last 5, sum 7 and pushes 2.
    struct Totals {
        double last = 0;
        double sum = 0;
        int pushes = 0;
    };
    std::map<std::string, Totals> Snapshot() const;

private:
    mutable std::mutex mutex;
    std::map<std::string, Totals> totals;
};

class HostMetric final : public OVN8::Statistics::IMetric {
public:
    explicit HostMetric(std::string name) : name(std::move(name)) {}
    using OVN8::Statistics::IMetric::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    // Needs an object made with new, as CreateMetric does.
    void Destroy() override { delete this; }
    void SetValue(double newValue) override { value = newValue; }
    void SetValue(uint64_t newValue) override { value = static_cast<double>(newValue); }
    // Labels are dropped, so metrics that differ only by label share one total.
    void SetLabel(const char*, const char*) override {}

    std::string name;
    double value = 0;
};

} // namespace OvnHost
