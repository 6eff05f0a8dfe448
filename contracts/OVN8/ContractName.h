#pragma once

#include <cstring>
#include <tuple>
#include <typeinfo>

#include "OVN8/IContract.h"

namespace OVN8 {

// The text a host uses to ask for interface T: its Itanium mangled name.
template <class T> inline const char* ContractName() noexcept
{
    return typeid(T).name();
}

template <class T> inline bool IsContract(const char* typeName) noexcept
{
    return typeName != nullptr && std::strcmp(typeName, ContractName<T>()) == 0;
}

// Typed form of QueryContract / QueryService answers.
template <class T, class Source> inline T* QueryAs(Source* source) noexcept
{
    return source == nullptr ? nullptr : static_cast<T*>(source->QueryContract(ContractName<T>()));
}

// QueryContract answer of an object for each listed interface it implements; the first
// listed one also answers for IContract.
template <class... Interfaces, class Self>
inline const void* QueryAnswer(const Self* self, const char* typeName) noexcept
{
    if (typeName == nullptr)
        return nullptr;
    const void* found = nullptr;
    ((found == nullptr && IsContract<Interfaces>(typeName) ? (found = static_cast<const Interfaces*>(self), 0) : 0),
     ...);
    if (found == nullptr && IsContract<IContract>(typeName))
        found =
            static_cast<const IContract*>(static_cast<const std::tuple_element_t<0, std::tuple<Interfaces...>>*>(self));
    return found;
}

} // namespace OVN8
