/*
 * Loads a plug-in, starts it and shuts it down with the owning object. Load opens the library,
 * resolves its three entry points, initialises it and then asks for the module, in that order. The
 * finalize pointer also records whether a shutdown call is owed, so failure paths clear it, while
 * the library handle stays open until the destructor.
 */
#include "PluginLibrary.h"

#include <dlfcn.h>

namespace OvnHost {

PluginLibrary::~PluginLibrary()
{
    // FinalizeModule has to run before dlclose, because its code lives in the library being
    // unloaded.
    if (finalize != nullptr && module != nullptr)
        finalize();
    if (handle != nullptr)
        dlclose(handle);
}

bool PluginLibrary::Load(const std::string& path, OVN8::IServiceProvider* services)
{
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* message = dlerror();
        error = "cannot load the plug-in " + path + ": " + (message ? message : "unknown reason");
        return false;
    }
    auto initialize = reinterpret_cast<InitializeModuleFn>(dlsym(handle, "InitializeModule"));
    auto getModule = reinterpret_cast<GetModuleFn>(dlsym(handle, "GetModule"));
    finalize = reinterpret_cast<FinalizeModuleFn>(dlsym(handle, "FinalizeModule"));
    if (initialize == nullptr || getModule == nullptr || finalize == nullptr) {
        error = "the plug-in " + path + " lacks InitializeModule, GetModule or FinalizeModule";
        finalize = nullptr;
        return false;
    }
    // "plugins/a.so" gives "plugins/"; without a slash, npos + 1 wraps to 0 and the empty result
    // becomes "./".
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    const int32_t result = initialize(services, folder.empty() ? "./" : folder.c_str());
    if (result != 0) {
        error = "the plug-in failed to initialise: InitializeModule answered " + std::to_string(result);
        finalize = nullptr;
        return false;
    }
    module = getModule();
    if (module == nullptr) {
        error = "the plug-in's GetModule answered no module";
        finalize();
        finalize = nullptr;
        return false;
    }
    return true;
}

} // namespace OvnHost
