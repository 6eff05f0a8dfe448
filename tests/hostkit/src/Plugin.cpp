/*
 * Loads a plug-in library, resolves its three entry points, and manages the lifetime of a detector
 * through a movable owner. Load failures are kept as text in error.
 */
#include "HostKit/Plugin.h"

#include <dlfcn.h>

namespace HostKit {

LoadedPlugin::LoadedPlugin(const std::string& path)
{
    // RTLD_NOW makes unresolved function symbols fail here instead of at their first call.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* message = dlerror();
        error = message ? message : "dlopen failed";
        return;
    }
    initializeModule = reinterpret_cast<InitializeModuleFn>(dlsym(handle, "InitializeModule"));
    getModule = reinterpret_cast<GetModuleFn>(dlsym(handle, "GetModule"));
    finalizeModule = reinterpret_cast<FinalizeModuleFn>(dlsym(handle, "FinalizeModule"));
    if (!initializeModule || !getModule || !finalizeModule)
        error = "entry point missing";
}

LoadedPlugin::~LoadedPlugin()
{
    if (handle != nullptr)
        dlclose(handle);
}

DetectorOwner& DetectorOwner::operator=(DetectorOwner&& other) noexcept
{
    // Without this check, self-assignment would destroy the detector being kept.
    if (this != &other) {
        Reset();
        detector = other.detector;
        other.detector = nullptr;
    }
    return *this;
}

void DetectorOwner::Reset()
{
    if (detector != nullptr) {
        auto* owned = detector;
        // Cleared before Destroy, so a nested Reset finds nothing to destroy twice.
        detector = nullptr;
        owned->Destroy();
    }
}

} // namespace HostKit
