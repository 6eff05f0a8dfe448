/*
 * Takes the logger from the service provider when a module is constructed, writes the build
 * identifier and product version to it, and answers contract queries for the two module
 * interfaces.
 */
#include "BaseModule.h"

#include "Logging.h"

namespace OVN8::Framework {

namespace {
constexpr const char* kLogFile = "OvnFramework/include/BaseModule";
}

const char* BuildIdentifier() noexcept
{
    return OVN_BUILD_ID;
}

const char* ProductVersion() noexcept
{
    return OVN_PRODUCT_VERSION;
}

// services is called in the initializer list, so it must not be null.
BaseModule::BaseModule(OVN8::IServiceProvider* services, const char* path)
    : logger(static_cast<OVN8::ILogger*>(services->QueryService(ContractName<OVN8::ILogger>()))), modulePath(path)
{
    OVN_LOG(logger, LogInfo, kLogFile, "BaseModule",
            std::string("Module's file version: ") + BuildIdentifier() + "; " + "product version: " + ProductVersion() +
                "; " + "company name: " + "OVN");
}

const void* BaseModule::QueryContract(const char* typeName) const
{
    return QueryAnswer<OVN8::Analytics::IModule, OVN8::PLUGIN::IPluginModule>(this, typeName);
}

} // namespace OVN8::Framework
