#pragma once

#include <atomic>

#include "HostEvents.h"
#include "HostObjects/TargetList.h"
#include "OVN8/Contracts.h"

namespace OvnHost {

using HostTarget = HostObjects::Target<EventArgs>;

// A target list; freed by its last Release.
class HostTargetEnumerator final : public HostObjects::TargetList<EventArgs> {
public:
    using TargetList::TargetList;
    void AddRef() override { ++references; }
    void Release() override;

private:
    std::atomic<int> references{1};
};

class HostTargetEnumeratorFactory final : public OVN8::Analytics::ITargetEnumeratorFactory {
public:
    using OVN8::Analytics::ITargetEnumeratorFactory::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    OVN8::Analytics::ITargetEnumerator* CreateTargetEnumerator(uint64_t time) override
    {
        return new HostTargetEnumerator(time);
    }
};

} // namespace OvnHost
