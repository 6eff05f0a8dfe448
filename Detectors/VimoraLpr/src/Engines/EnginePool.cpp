/*
 * Hands out engine handles and runs the builds behind them on their own threads. GetEngine returns
 * a live handle with the same key or starts a build, and callers then poll TakeResult until it
 * yields the engine or throws. The pool keeps weak references only, so an engine lives as long as
 * its users do. The pool mutex guards the map and the handles' fields, while the separate build
 * lock is held by the build threads.
 */
#include "Engines/EnginePool.h"

#include <chrono>
#include <type_traits>

#include "Config/EngineBuildSettings.h"
#include "Module/ProcessWide.h"
#include "Pipeline/ValueMaps.h"

namespace LprVimora {

boost::shared_mutex& BuildLock()
{
    static ProcessWide<boost::shared_mutex> lock;
    return lock.Get();
}

std::string ComposePoolKey(const DetectorConfig& config)
{
    std::string key = ValueMaps::DeviceTypeName(config.GetDeviceType());
    key += std::to_string(config.GetDeviceIndex());
    key += '-';
    key += std::to_string(config.GetEngineOption());
    for (const auto& country : config.GetCountries()) {
        key += '-';
        key += country;
    }
    key += '-';
    key += config.GetGpuCacheDir();
    return key;
}

// For example NvidiaGPU0-0-Belarus-Russia-/c-MediumAccuracyHighPerfomance.
std::string ComposeRecognizerPoolKey(const DetectorConfig& config)
{
    return ComposePoolKey(config) + '-' + config.GetBrandModelNeuralType();
}

template <class T> EnginePool<T>& EnginePool<T>::Instance()
{
    static ProcessWide<EnginePool<T>> pool;
    return pool.Get();
}

template <class T>
std::shared_ptr<typename EnginePool<T>::Handle>
EnginePool<T>::GetEngine(const std::shared_ptr<const DetectorConfig>& config)
{
    std::lock_guard lock(mutex);
    // Returns before the map is touched, so a CPU handle is not found by anyone else.
    if (config->GetDeviceType() == VimoraCommon::DeviceInfo::CPU)
        return BuildNewEngine(config);
    const std::string key = std::is_same_v<T, VehicleRecognizerInferenceEngineWrapper>
                                ? ComposeRecognizerPoolKey(*config)
                                : ComposePoolKey(*config);
    std::shared_ptr<Handle> found;
    // Only the matching entry is locked: a handle of another key must never have its
    // last reference dropped here, where its destructor would wait for its build while
    // the pool is locked.
    for (auto entry = handles.begin(); entry != handles.end();) {
        // For the wanted key, lock both tests the entry and keeps it alive in found; other entries
        // are only tested. Dead ones are swept out on the way.
        const bool expired = entry->first == key ? !(found = entry->second.lock()) : entry->second.expired();
        entry = expired ? handles.erase(entry) : std::next(entry);
    }
    if (found)
        return found;
    auto handle = BuildNewEngine(config);
    handles[key] = handle;
    return handle;
}

template <class T>
std::shared_ptr<typename EnginePool<T>::Handle>
EnginePool<T>::BuildNewEngine(const std::shared_ptr<const DetectorConfig>& config)
{
    auto handle = std::make_shared<Handle>();
    auto settings = EngineBuildSettings::From(*config);
    try {
        // The async policy is required: a deferred task would never report ready to the zero waits
        // below, so its build would never run.
        handle->pending = std::async(std::launch::async, [settings = std::move(settings)] {
            // One lock serves all three pools and covers the whole Build, cache files and warm-up
            // included.
            boost::unique_lock<boost::shared_mutex> buildLock(BuildLock());
            return T::Build(settings);
        });
    } catch (...) {
        // No thread for the build: the failure takes the normal retry road.
        std::promise<std::shared_ptr<T>> failed;
        // The future keeps the exception after the promise is gone, so TakeResult throws it like a
        // failed build.
        failed.set_exception(std::current_exception());
        handle->pending = failed.get_future();
    }
    return handle;
}

template <class T> std::shared_ptr<T> EnginePool<T>::TakeResult(Handle& handle)
{
    std::lock_guard lock(mutex);
    if (handle.engine)
        return handle.engine;
    if (!handle.pending.valid())
        throw std::future_error(std::future_errc::no_state);
    if (handle.pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return nullptr;
    // Afterwards pending is invalid whether get returns or throws: an engine is kept for the other
    // holders, a failure is not.
    auto finished = std::move(handle.pending);
    handle.engine = finished.get();
    return handle.engine;
}

template <class T> bool EnginePool<T>::IsBuilding(Handle& handle)
{
    std::lock_guard lock(mutex);
    // A failure already taken leaves neither engine nor valid future, and counts as not building.
    return !handle.engine && handle.pending.valid() &&
           handle.pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

template <class T> size_t EnginePool<T>::SharedCount()
{
    std::lock_guard lock(mutex);
    size_t live = 0;
    for (const auto& [key, handle] : handles)
        live += handle.expired() ? 0 : 1;
    return live;
}

// The member definitions are in this source file, so another engine kind needs its own line here.
template class EnginePool<InferenceEngineWrapper>;
template class EnginePool<VehicleRecognizerInferenceEngineWrapper>;
template class EnginePool<VehicleDetInferenceEngineWrapper>;

} // namespace LprVimora
