/*
 * A registry of raw service pointers keyed by contract name, which the plug-in queries; it owns
 * none of them, so each service must outlive its use.
 */
#pragma once

#include <map>
#include <string>

#include "OVN8/Contracts.h"

namespace HostKit {

// Hands out whatever services a test registered, by mangled type name.
class ServiceProvider final : public OVN8::IServiceProvider {
public:
    using OVN8::IServiceProvider::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    void* QueryService(const char* typeName) override;

    // Name T explicitly when passing an implementation, as in Add<OVN8::ILogger>(&logger).
    // Otherwise the derived type is deduced and becomes the key.
    template <class T> ServiceProvider& Add(T* service)
    {
        services[OVN8::ContractName<T>()] = service;
        return *this;
    }
    template <class T> ServiceProvider& Remove()
    {
        services.erase(OVN8::ContractName<T>());
        return *this;
    }
    int queries = 0;

private:
    std::map<std::string, void*> services;
};

} // namespace HostKit
