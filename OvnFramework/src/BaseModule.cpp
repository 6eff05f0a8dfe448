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

BaseModule::BaseModule(OVN8::IServiceProvider* services, const char* path)
    : logger(static_cast<OVN8::ILogger*>(services->QueryService(ContractName<OVN8::ILogger>()))), modulePath(path)
{
    OVN_LOG(logger, LogInfo, kLogFile, "BaseModule",
            std::string("Module's file version: ") + BuildIdentifier() + "; " + "product version: " + ProductVersion() +
                "; " + "company name: " + "OVN");
}

const void* BaseModule::QueryContract(const char* typeName) const
{
    if (IsContract<OVN8::IContract>(typeName) || IsContract<OVN8::PLUGIN::IPluginModule>(typeName) ||
        IsContract<OVN8::Analytics::IModule>(typeName))
        return static_cast<const OVN8::Analytics::IModule*>(this);
    return nullptr;
}

} // namespace OVN8::Framework
