#pragma once

#include "OVN8/ContractName.h"
#include "OVN8/Contracts.h"

namespace HostObjects {

// A host's target-list factory without its one real choice: what a new list is.
class TargetListFactory : public OVN8::Analytics::ITargetEnumeratorFactory {
public:
    using OVN8::Analytics::ITargetEnumeratorFactory::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::Analytics::ITargetEnumeratorFactory>(this, typeName);
    }
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
};

} // namespace HostObjects
