#pragma once

#include <cstdint>

namespace OVN8 {

// Root of every host interface. The host casts between interfaces by asking for
// the mangled type name of the wanted one.
struct IContract {
    virtual void* QueryContract(const char* typeName)
    {
        return const_cast<void*>(static_cast<const IContract*>(this)->QueryContract(typeName));
    }
    virtual const void* QueryContract(const char* typeName) const = 0;
    virtual ~IContract() = default;
};

struct IDestroyable : IContract {
    virtual void Destroy() = 0;
};

} // namespace OVN8
