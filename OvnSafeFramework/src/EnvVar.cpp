/*
 * Looks up environment variables by scanning the process's environ array.
 */
#include "EnvVar.h"

#include <cstring>

extern char** environ;

namespace OVN8::SafeFramework {

std::string GetEnvironmentValue(const std::string& name)
{
    // The "=" keeps GPU from matching GPU_CACHE_DIR; further "=" signs stay in the value.
    const std::string prefix = name + "=";
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) == 0)
            return std::string(std::strchr(*entry, '=') + 1);
    }
    return {};
}

std::string GetGpuCacheDir()
{
    return GetEnvironmentValue("GPU_CACHE_DIR");
}

} // namespace OVN8::SafeFramework
