/*
 * Answers service lookups from a map keyed by type name, with null for unknown names. Calls are
 * counted first, so null names count too.
 */
#include "HostKit/ServiceProvider.h"

#include "OVN8/ContractName.h"

namespace HostKit {

const void* ServiceProvider::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::IServiceProvider>(this, typeName);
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
