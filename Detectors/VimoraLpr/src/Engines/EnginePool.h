#pragma once

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/thread/shared_mutex.hpp>

#include "Config/DetectorConfig.h"
#include "Engines/InferenceEngineWrappers.h"

namespace LprVimora {

// Process-wide reader/writer lock: every engine build holds it exclusively, GPU frame
// processing shared. A waiting build blocks new readers, so frames cannot starve it.
boost::shared_mutex& BuildLock();

// An engine being built or built, shared by every engine object that uses it. Its
// fields are guarded by the owning pool's mutex. Dropping the last reference while the
// build runs waits for the build.
template <class T> struct EngineHandle {
    std::shared_ptr<T> engine;
    std::future<std::shared_ptr<T>> pending;
};

// The pool key: device, engine option, countries and cache folder, e.g. NvidiaGPU0-0-Belarus-Russia-/c.
std::string ComposePoolKey(const DetectorConfig& config);
// The recognizer's networks also follow the accuracy asked for: detectors asking for
// different ones must not share its engine.
std::string ComposeRecognizerPoolKey(const DetectorConfig& config);

// Shares one engine of kind T among all detectors with the same GPU settings; CPU
// engines are never shared. Builds run on their own threads, one at a time.
template <class T> class EnginePool {
public:
    using Handle = EngineHandle<T>;

    static EnginePool& Instance();

    std::shared_ptr<Handle> GetEngine(const std::shared_ptr<const DetectorConfig>& config);
    // A new, unshared handle whose build has started.
    std::shared_ptr<Handle> BuildNewEngine(const std::shared_ptr<const DetectorConfig>& config);
    // The built engine; null while the build runs; throws the build's failure (once:
    // later takers of the same handle get a no-state error).
    std::shared_ptr<T> TakeResult(Handle& handle);
    // Whether the handle's build still runs.
    bool IsBuilding(Handle& handle);

    // Live shared handles, for tests.
    size_t SharedCount();

private:
    EnginePool() = default;
    template <class> friend class ProcessWide;

    std::mutex mutex;
    std::map<std::string, std::weak_ptr<Handle>> handles;
};

extern template class EnginePool<InferenceEngineWrapper>;
extern template class EnginePool<VehicleRecognizerInferenceEngineWrapper>;
extern template class EnginePool<VehicleDetInferenceEngineWrapper>;

} // namespace LprVimora
