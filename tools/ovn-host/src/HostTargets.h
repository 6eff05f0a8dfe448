/*
 * Adds reference counting to the shared target list and a factory that creates such lists. The
 * counting lives here, while the list itself comes from HostObjects.
 */
#pragma once

#include <atomic>

#include "HostObjects/TargetList.h"
#include "HostObjects/TargetListFactory.h"
#include "OVN8/Contracts.h"

namespace OvnHost {

using HostTarget = HostObjects::Target;

// A target list; freed by its last Release.
class HostTargetEnumerator final : public HostObjects::TargetList {
public:
    using TargetList::TargetList;
    void AddRef() override { ++references; }
    void Release() override;

private:
    std::atomic<int> references{1};
};

class HostTargetEnumeratorFactory final : public HostObjects::TargetListFactory {
public:
    OVN8::Analytics::ITargetEnumerator* CreateTargetEnumerator(uint64_t time) override
    {
        // The caller receives the list's first reference and must release it.
        return new HostTargetEnumerator(time);
    }
};

} // namespace OvnHost
