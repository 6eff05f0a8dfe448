#pragma once

#include <string>

#include "OVN8/Contracts.h"

namespace OVN8::Framework {

// Base of a plug-in's module object: keeps the host logger and the module folder
// and writes the version line.
class BaseModule : public OVN8::Analytics::IModule {
public:
    BaseModule(OVN8::IServiceProvider* services, const char* path);

    using OVN8::Analytics::IModule::QueryContract;
    const void* QueryContract(const char* typeName) const override;

    OVN8::ILogger* GetLogger() const noexcept { return logger; }
    const std::string& GetModulePath() const noexcept { return modulePath; }

protected:
    OVN8::ILogger* logger;
    std::string modulePath;
};

// Texts fixed when the library is built.
const char* BuildIdentifier() noexcept;
const char* ProductVersion() noexcept;

} // namespace OVN8::Framework
