#include "HostKit/ServiceProvider.h"

#include "HostKit/ContractBase.h"

namespace HostKit {

const void* ServiceProvider::QueryContract(const char* typeName) const
{
    return Answers<ServiceProvider, OVN8::IServiceProvider>::Query(this, typeName);
}

void* ServiceProvider::QueryService(const char* typeName)
{
    ++queries;
    if (typeName == nullptr)
        return nullptr;
    auto found = services.find(typeName);
    return found == services.end() ? nullptr : found->second;
}

} // namespace HostKit
