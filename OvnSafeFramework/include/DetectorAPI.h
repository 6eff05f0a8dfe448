/*
 * Keeps a single instance of a module type and offers its creation, lookup and destruction as C
 * entry points. InitializeModule builds and stores the module, GetModule lends it, and
 * FinalizeModule destroys it, after which it can be initialized again. The three share the pointer
 * behind Current without a lock, so the host must not let the calls overlap. They are noexcept
 * because an exception must not cross the C boundary.
 */
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "Logging.h"
#include "OVN8/Contracts.h"

namespace OVN8::SafeFramework {

// The one module of the library and the three operations behind the exported entry
// points. TModule is built from (services, path) and may throw.
template <class TModule> class DetectorAPI {
public:
    // Returns 0 when the module was created, 9 when one already exists and is left as it was, and
    // 10 for a null argument, a missing logger or an exception from the services or the module's
    // constructor.
    static int32_t InitializeModule(OVN8::IServiceProvider* services, const char* path) noexcept
    {
        OVN8::ILogger* logger = nullptr;
        try {
            if (services == nullptr || path == nullptr ||
                services->QueryService(ContractName<OVN8::ILogger>()) == nullptr)
                return 10;
            logger = static_cast<OVN8::ILogger*>(services->QueryService(ContractName<OVN8::ILogger>()));
            if (Current() != nullptr) {
                OVN_LOG(logger, Framework::LogDebug, kLogFile, "InitializeModule", "module already was initialized");
                return 9;
            }
        } catch (...) {
            return 10;
        }
        try {
            // Built in a local pointer first: if the constructor throws, Current stays null and a
            // later call may try again. During construction GetModule still returns null.
            auto module = std::make_unique<TModule>(services, path);
            Current() = std::move(module);
            OVN_LOG(logger, Framework::LogDebug, kLogFile, "InitializeModule", "module was created");
            return 0;
        } catch (const std::exception& e) {
            OVN_LOG(logger, Framework::LogError, kLogFile, "InitializeModule",
                    std::string("Error during module initialization: ") + e.what());
        } catch (...) {
            OVN_LOG(logger, Framework::LogError, kLogFile, "InitializeModule",
                    "Error during module initialization: unknown error");
        }
        return 10;
    }

    // The caller gets no ownership, and the pointer is valid only until FinalizeModule. It is null
    // before a successful InitializeModule.
    static OVN8::Analytics::IModule* GetModule() noexcept { return Current().get(); }

    static void FinalizeModule() noexcept
    {
        // Current is emptied before the module is destroyed, so a GetModule call made from its
        // destructor sees null, not a half-destroyed object. With no module stored this does
        // nothing.
        std::unique_ptr<TModule> module = std::move(Current());
        try {
            module.reset();
        } catch (...) {
        }
    }

private:
    static constexpr const char* kLogFile = "OvnSafeFramework/include/DetectorAPI";

    static std::unique_ptr<TModule>& Current() noexcept
    {
        // Built at first use, so it does not depend on the order of static initialization; each
        // TModule has its own.
        static std::unique_ptr<TModule> current;
        return current;
    }
};

} // namespace OVN8::SafeFramework

// Defines the library's three exported entry points for the module type.
#define OVN_DEFINE_MODULE_ENTRY_POINTS(TModule)                                                                        \
    extern "C" __attribute__((visibility("default"))) int32_t InitializeModule(OVN8::IServiceProvider* services,       \
                                                                               const char* path)                       \
    {                                                                                                                  \
        return ::OVN8::SafeFramework::DetectorAPI<TModule>::InitializeModule(services, path);                          \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) OVN8::Analytics::IModule* GetModule()                            \
    {                                                                                                                  \
        return ::OVN8::SafeFramework::DetectorAPI<TModule>::GetModule();                                               \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) void FinalizeModule()                                            \
    {                                                                                                                  \
        ::OVN8::SafeFramework::DetectorAPI<TModule>::FinalizeModule();                                                 \
    }
