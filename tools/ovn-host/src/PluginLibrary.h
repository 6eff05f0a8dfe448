#pragma once

#include <string>

#include "OVN8/Contracts.h"
#include "OVN8/EntryPoints.h"

namespace OvnHost {

// The plug-in loaded with dlopen and initialised; finalised and unloaded once.
class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads and initialises; on failure returns false with Error() naming the cause.
    bool Load(const std::string& path, OVN8::IServiceProvider* services);
    const std::string& Error() const { return error; }
    OVN8::Analytics::IModule* Module() const { return module; }

private:
    void* handle = nullptr;
    FinalizeModuleFn finalize = nullptr;
    OVN8::Analytics::IModule* module = nullptr;
    std::string error;
};

// Owns one detector and destroys it once.
class DetectorHandle {
public:
    explicit DetectorHandle(OVN8::Analytics::IDetector* detector = nullptr) : detector(detector) {}
    ~DetectorHandle()
    {
        if (detector != nullptr)
            detector->Destroy();
    }
    DetectorHandle(const DetectorHandle&) = delete;
    DetectorHandle& operator=(const DetectorHandle&) = delete;
    OVN8::Analytics::IDetector* get() const { return detector; }

private:
    OVN8::Analytics::IDetector* detector;
};

} // namespace OvnHost
