/*
 * Collects the plug-in's metrics in memory. CreateMetric hands out HostMetric objects, Push adds
 * their current value to the totals under their name, and Snapshot copies the totals under the
 * same lock.
 */
#include "HostStatistics.h"

#include "OVN8/ContractName.h"

namespace OvnHost {

const void* StatisticsSink::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::Statistics::ISink>(this, typeName);
}

OVN8::Statistics::IMetric* StatisticsSink::CreateMetric(const char* name, int32_t)
{
    return name == nullptr ? nullptr : new HostMetric(name);
}

void StatisticsSink::Push(OVN8::Statistics::IMetric* metric, int32_t)
{
    // The cast gives null for a null pointer or another IMetric class, and such pushes are
    // ignored.
    auto* ours = dynamic_cast<HostMetric*>(metric);
    if (ours == nullptr)
        return;
    std::lock_guard lock(mutex);
    // The first push of a name creates its entry with zeros.
    auto& entry = totals[ours->name];
    entry.last = ours->value;
    entry.sum += ours->value;
    ++entry.pushes;
}

std::map<std::string, StatisticsSink::Totals> StatisticsSink::Snapshot() const
{
    std::lock_guard lock(mutex);
    return totals;
}

const void* HostMetric::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::Statistics::IMetric, OVN8::IDestroyable>(this, typeName);
}

} // namespace OvnHost
