/*
 * Ownership of the loaded plug-in library and of the detectors it hands out. A detector's code
 * lives in the library, so its DetectorOwner must be reset or destroyed before the LoadedPlugin.
 * Declaring the plug-in first gives that order, since locals are destroyed in reverse.
 */
#pragma once

#include <string>

#include "OVN8/Contracts.h"
#include "OVN8/EntryPoints.h"

namespace HostKit {

// The plug-in loaded with dlopen, as a host loads it; unloaded on destruction.
class LoadedPlugin {
public:
    explicit LoadedPlugin(const std::string& path = OVN_PLUGIN_PATH);
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    bool Loaded() const { return handle != nullptr; }
    const std::string& Error() const { return error; }

    InitializeModuleFn initializeModule = nullptr;
    GetModuleFn getModule = nullptr;
    FinalizeModuleFn finalizeModule = nullptr;

private:
    void* handle = nullptr;
    std::string error;
};

// Owns a detector handed out by a module and destroys it once.
class DetectorOwner {
public:
    DetectorOwner() = default;
    explicit DetectorOwner(OVN8::Analytics::IDetector* detector) : detector(detector) {}
    ~DetectorOwner() { Reset(); }
    // The source is set to null, so its destructor does not destroy the same detector again.
    DetectorOwner(DetectorOwner&& other) noexcept : detector(other.detector) { other.detector = nullptr; }
    DetectorOwner& operator=(DetectorOwner&& other) noexcept;
    DetectorOwner(const DetectorOwner&) = delete;
    DetectorOwner& operator=(const DetectorOwner&) = delete;

    OVN8::Analytics::IDetector* get() const { return detector; }
    OVN8::Analytics::IDetector* operator->() const { return detector; }
    explicit operator bool() const { return detector != nullptr; }
    // Another view of the same detector; ownership stays here, so the pointer must not be used
    // after Reset.
    template <class T> T* As() const { return OVN8::QueryAs<T>(detector); }
    void Reset();

private:
    OVN8::Analytics::IDetector* detector = nullptr;
};

} // namespace HostKit
