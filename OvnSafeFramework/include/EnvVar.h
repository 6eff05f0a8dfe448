#pragma once

#include <string>

namespace OVN8::SafeFramework {

// Value of an environment variable, read afresh at each call; empty when unset.
std::string GetEnvironmentValue(const std::string& name);

// Root of the GPU engine cache; empty means no cache.
std::string GetGpuCacheDir();

} // namespace OVN8::SafeFramework
