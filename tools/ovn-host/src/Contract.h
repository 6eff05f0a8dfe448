#pragma once

#include <cstring>
#include <tuple>
#include <typeinfo>

#include "OVN8/Contracts.h"

namespace OvnHost {

// QueryContract answer for every listed interface of Self; the first listed one also
// answers for OVN8::IContract.
template <class Self, class... Interfaces> const void* AnswerContract(const Self* self, const char* typeName)
{
    if (typeName == nullptr)
        return nullptr;
    const void* found = nullptr;
    ((found == nullptr && std::strcmp(typeName, typeid(Interfaces).name()) == 0
          ? (found = static_cast<const Interfaces*>(self), 0)
          : 0),
     ...);
    if (found == nullptr && std::strcmp(typeName, typeid(OVN8::IContract).name()) == 0)
        found = static_cast<const OVN8::IContract*>(
            static_cast<const std::tuple_element_t<0, std::tuple<Interfaces...>>*>(self));
    return found;
}

} // namespace OvnHost
