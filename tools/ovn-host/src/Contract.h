#pragma once

#include "OVN8/ContractName.h"
#include "OVN8/Contracts.h"

namespace OvnHost {

// QueryContract answer for every listed interface of Self; the first listed one also
// answers for OVN8::IContract.
template <class Self, class... Interfaces> const void* AnswerContract(const Self* self, const char* typeName)
{
    return OVN8::QueryAnswer<Interfaces...>(self, typeName);
}

} // namespace OvnHost
