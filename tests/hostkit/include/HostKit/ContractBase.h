#pragma once

#include "OVN8/ContractName.h"
#include "OVN8/Contracts.h"

namespace HostKit {

// Answers QueryContract for every listed interface of Self (the first listed is also
// returned for OVN8::IContract).
template <class Self, class... Interfaces> struct Answers {
    static const void* Query(const Self* self, const char* typeName)
    {
        return OVN8::QueryAnswer<Interfaces...>(self, typeName);
    }
};

} // namespace HostKit
