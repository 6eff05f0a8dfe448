#pragma once

#include <cstring>
#include <typeinfo>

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

} // namespace OVN8
