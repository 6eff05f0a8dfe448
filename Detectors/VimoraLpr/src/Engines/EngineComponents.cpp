/*
 * Brings up one detector's plate detector, vehicle detector and vehicle recognizer over repeated
 * polls, without waiting for an engine build. Init asks the pools for the engines the
 * configuration wants, takes the finished ones and, once all of them are in, builds the missing
 * components on top; until then it answers false and has to be called again. A failed engine build
 * drops its handle and passes through BuildRetry before the pool is asked anew. The release and
 * reset methods drop a component but keep its engine, so a later Init repeats only the last step.
 */
#include "Engines/EngineComponents.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

#include "Engines/EngineCache.h"
#include "Logging.h"
#include "Module/LoggerObject.h"
#include "Module/ProcessWide.h"
#include "Pipeline/ValueMaps.h"

namespace LprVimora {

namespace {

constexpr const char* kLogFile = "Detectors/VimoraLpr/src/VimoraEngine";

using OVN8::Framework::LogError;
using OVN8::Framework::LogInfo;
using OVN8::Framework::LogWarning;
using VimoraNumbers::VimoraRecognitionFactory;

// Created once under their own mutex, kept for the life of the process: the SDK keeps
// the logger adapter until the process ends.
struct ProcessObjects {
    std::mutex mutex;
    std::optional<LoggerObject> sdkLogger;
};

ProcessObjects& Process()
{
    static ProcessWide<ProcessObjects> objects;
    return objects.Get();
}

// Pixel coordinate of a normalised one, truncated toward zero; out-of-range input
// (a bad property value) is clamped instead of overflowing.
int32_t ToPixel(double value)
{
    // std::clamp lets NaN through, as every comparison with it is false, and casting NaN to an
    // integer is undefined.
    if (std::isnan(value))
        return 0;
    // Both limits are exact in a double, so the clamped value fits the cast: 3e9 becomes
    // 2147483647 and -7.9 becomes -7.
    constexpr double low = std::numeric_limits<int32_t>::min();
    constexpr double high = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(value, low, high));
}

} // namespace

// Stays outside the unnamed namespace because the header forward-declares it for TakeEngine. A
// failure with a known reason is logged as failedWithText, the exception's text and retrying
// joined together; failed is for exceptions that carry no text.
struct EngineTexts {
    const char* finished;
    const char* failedWithText;
    const char* retrying;
    const char* failed;
};

namespace {

constexpr EngineTexts kLprTexts{"Finished initializing lpr inference engine.",
                                "Lpr inference engine initialization attempt has failed: ", " Retrying.",
                                "Lpr inference engine initialization attempt has failed. Retrying."};
constexpr EngineTexts kRecognizerTexts{"Finished initializing vehicle inference engine.",
                                       "Vehicle inference engine initialization attempt has failed: ", ". Retrying.",
                                       "Vehicle inference engine initialization attempt has failed. Retrying."};
constexpr EngineTexts kDetectionTexts{
    "Finished initializing vehicle detector inference engine.",
    "Vehicle detector inference engine initialization attempt has failed: ", ". Retrying.",
    "Vehicle det inference engine initialization attempt has failed. Retrying."};

} // namespace

// The rules and useBuildLock read the member config, since the parameter has been moved from by
// then. This relies on config being declared before them in the class.
EngineComponents::EngineComponents(OVN8::ILogger* hostLogger, std::shared_ptr<const DetectorConfig> detectorConfig,
                                   PlateDetectorSettings plateSettings)
    : logger(hostLogger), config(std::move(detectorConfig)), rules(KindRules::For(config->GetKind())),
      plateDetectorSettings(std::move(plateSettings)), useBuildLock(config->IsGpu())
{
    OVN_LOG(logger, LogInfo, kLogFile, "LprEngineVimora", "Initializing the engine, frames will be skipped.");

    ProcessObjects& process = Process();
    std::lock_guard lock(process.mutex);
    // A detector without a logger leaves the slot empty for the next one that has one. Once filled
    // it is not replaced, because the SDK holds a pointer to the object inside the optional.
    if (!process.sdkLogger && logger != nullptr) {
        process.sdkLogger.emplace(logger);
        EngineCache::UseLogger(logger);
        VimoraRecognitionFactory::setLogger(&*process.sdkLogger);
    }
    EnginePool<InferenceEngineWrapper>::Instance();
    EnginePool<VehicleRecognizerInferenceEngineWrapper>::Instance();
    EnginePool<VehicleDetInferenceEngineWrapper>::Instance();
}

EngineComponents::~EngineComponents()
{
    // Open tracks are dropped: whoever wanted their results flushed before.
    if (plateDetector) {
        // An exception leaving a destructor would end the process. Each call has its own try block
        // so that a failing finalizeTracks does not skip reset.
        try {
            plateDetector->finalizeTracks();
        } catch (...) {
        }
        try {
            plateDetector->reset();
        } catch (...) {
        }
    }
    if (vehicleDetector) {
        try {
            vehicleDetector->finalizeTracks();
        } catch (...) {
        }
    }
    // Waits for builds still running on handles nobody else holds.
    lprHandle.reset();
    vehicleRecognizerHandle.reset();
    vehicleDetHandle.reset();
    ReleaseComponents();
}

// Drops the components before the engine wrappers they were built on, which go later with the
// remaining members.
void EngineComponents::ReleaseComponents() noexcept
{
    plateDetector.reset();
    vehicleRecognizer.reset();
    vehicleDetector.reset();
}

// The handle check keeps a poll from starting a second build: for a CPU device GetEngine returns a
// new handle, with a new build, on every call.
template <class T>
void EngineComponents::AskForEngine(std::shared_ptr<EngineHandle<T>>& handle, const std::shared_ptr<T>& engine,
                                    BuildRetry& retry)
{
    if (!handle && !engine && retry.MayAsk())
        handle = EnginePool<T>::Instance().GetEngine(config);
}

// Answers true once the engine is held, and false while it is unasked, still building or just
// failed. Build failures surface here as exceptions from TakeResult and go no further than the
// log.
template <class T>
bool EngineComponents::TakeEngine(std::shared_ptr<EngineHandle<T>>& handle, std::shared_ptr<T>& engine,
                                  BuildRetry& retry, const EngineTexts& texts)
{
    if (engine)
        return true;
    if (!handle)
        return false; // not asked for yet: a failed build's retry waits its turn
    try {
        auto taken = EnginePool<T>::Instance().TakeResult(*handle);
        if (!taken)
            return false;
        // The handle is kept on purpose: the pool stores only weak references, so this one lets
        // later detectors with the same key find the engine.
        engine = std::move(taken);
        retry.Succeeded();
        OVN_LOG(logger, LogInfo, kLogFile, "Init", texts.finished);
        return true;
    } catch (const std::exception& e) {
        OVN_LOG(logger, LogError, kLogFile, "Init", std::string(texts.failedWithText) + e.what() + texts.retrying);
    } catch (...) {
        OVN_LOG(logger, LogError, kLogFile, "Init", texts.failed);
    }
    // A later poll asks the pool again, which builds anew once every holder let go.
    handle.reset();
    // Holders of a shared handle fail one by one: the first gets the build's own exception, the
    // next a no-state error, and both end up here.
    retry.Failed();
    return false;
}

bool EngineComponents::Init()
{
    // Read once, so that one pass asks, takes and builds by the same answers.
    const bool wantsRecognizer = config->GetEnableVehicleRecognition();
    const bool wantsVehicleDetector = config->GetEnableUnrecognizedPlates();
    // A plate engine for no country it knows cannot be built: none is started until one is set.
    if (!lprEngine && !lprHandle && ValueMaps::FindPlateCountries(config->GetCountries()).empty()) {
        // The exchange sets the flag and returns its old value, so the warning appears once per
        // object however often Init is polled.
        if (!std::exchange(toldNoCountry, true))
            OVN_LOG(logger, LogWarning, kLogFile, "Init", "No plate country is selected; recognition waits for one.");
        return false;
    }
    // All wanted engines are asked for before any is taken. Taking returns at the first unfinished
    // one, which would otherwise hold back the start of the later builds.
    AskForEngine(lprHandle, lprEngine, lprRetry);
    if (wantsRecognizer)
        AskForEngine(vehicleRecognizerHandle, vehicleRecognizerEngine, vehicleRecognizerRetry);
    if (wantsVehicleDetector)
        AskForEngine(vehicleDetHandle, vehicleDetEngine, vehicleDetRetry);

    // A build asked for earlier and no longer wanted goes on alone, taken up if wanted again.
    if (!TakeEngine(lprHandle, lprEngine, lprRetry, kLprTexts))
        return false;
    if (wantsRecognizer &&
        !TakeEngine(vehicleRecognizerHandle, vehicleRecognizerEngine, vehicleRecognizerRetry, kRecognizerTexts))
        return false;
    if (wantsVehicleDetector && !TakeEngine(vehicleDetHandle, vehicleDetEngine, vehicleDetRetry, kDetectionTexts))
        return false;

    // From here on every wanted engine is held, which the build methods rely on when they
    // dereference the wrappers.
    if (!plateDetector) {
        if (!BuildPlateDetector())
            return false;
        OVN_LOG(logger, LogInfo, kLogFile, "Init", "Finished initializing lpr detector.");
    }
    if (wantsVehicleDetector && !vehicleDetector) {
        if (!BuildVehicleDetector())
            return false;
        OVN_LOG(logger, LogInfo, kLogFile, "Init", "Finished initializing vehicle detector.");
    }
    // Where the rules exclude vehicle recognition, Init still answers true and VehicleRecognizer
    // stays null.
    if (wantsRecognizer && !vehicleRecognizer && rules.recognizesVehicles) {
        if (!BuildVehicleRecognizer())
            return false;
        OVN_LOG(logger, LogInfo, kLogFile, "Init", "Finished initializing vehicle recognizer.");
    }
    return true;
}

bool EngineComponents::BuildsPending() const noexcept
{
    try {
        // A handle outlives its build, so holding one is not enough: the pool tells a running
        // build from a finished one, without waiting for it.
        return (lprHandle && EnginePool<InferenceEngineWrapper>::Instance().IsBuilding(*lprHandle)) ||
               (vehicleRecognizerHandle &&
                EnginePool<VehicleRecognizerInferenceEngineWrapper>::Instance().IsBuilding(*vehicleRecognizerHandle)) ||
               (vehicleDetHandle &&
                EnginePool<VehicleDetInferenceEngineWrapper>::Instance().IsBuilding(*vehicleDetHandle));
    } catch (...) {
        return true; // a failing lock: better kept a while than waited for
    }
}

// Scales the normalised region to pixels of the plate detector's frame. In a 1920 by 1080 frame
// the point (0.3333, 0.25) becomes (639, 270), as 639.936 is truncated. An empty region gives an
// empty list.
std::vector<VimoraNumbers::Polyline> EngineComponents::RegionPolylines() const
{
    const double width = plateDetectorSettings.frame.width;
    const double height = plateDetectorSettings.frame.height;
    std::vector<VimoraNumbers::Polyline> polylines;
    for (const auto& polyline : plateDetectorSettings.region) {
        VimoraNumbers::Polyline points;
        points.reserve(polyline.size());
        for (const auto& point : polyline)
            points.push_back({ToPixel(width * point.x), ToPixel(height * point.y)});
        polylines.push_back(std::move(points));
    }
    return polylines;
}

// A builder that answers null leaves the component missing: the engine stays not
// ready and the next Init tries again.
bool EngineComponents::BuildPlateDetector()
{
    // useBuildLock holds the configuration's IsGpu answer from construction, so it also selects
    // the recognizer type.
    const auto type = useBuildLock ? VimoraNumbers::RecognizerType::GPU : VimoraNumbers::RecognizerType::CPU;
    auto detector = VimoraRecognitionFactory::buildLicensePlateDetector(
        lprEngine->GetInferenceEngine(), plateDetectorSettings.option, type, RegionPolylines());
    if (!detector) {
        OVN_LOG(logger, LogError, kLogFile, "Init", "Failed to initialize lpr detector.");
        return false;
    }
    // Prepared before it is stored: if prepare throws, plateDetector stays null and the next Init
    // builds another.
    detector->prepare();
    plateDetector = std::move(detector);
    return true;
}

// The region is read at build time only. ResetPlateDetector does not touch an existing vehicle
// detector, which has to be released as well to follow a new region.
bool EngineComponents::BuildVehicleDetector()
{
    VimoraNumbers::RoiStrategy strategy;
    strategy.mode = 1;
    strategy.minOverlap = 0.5f;
    strategy.minVisibleShare = 0.5f;
    auto detector = VimoraRecognitionFactory::buildVehicleDetector(vehicleDetEngine->GetInferenceEngine(), true,
                                                                   strategy, RegionPolylines());
    if (!detector) {
        OVN_LOG(logger, LogError, kLogFile, "Init", "Failed to initialize vehicle detector.");
        return false;
    }
    vehicleDetector = std::move(detector);
    return true;
}

bool EngineComponents::BuildVehicleRecognizer()
{
    auto recognizer = VimoraRecognitionFactory::buildVehicleRecognizer(vehicleRecognizerEngine->GetInferenceEngine());
    if (!recognizer) {
        OVN_LOG(logger, LogError, kLogFile, "Init", "Failed to initialize vehicle recognizer.");
        return false;
    }
    vehicleRecognizer = std::move(recognizer);
    return true;
}

void EngineComponents::ResetPlateDetector(PlateDetectorSettings settings)
{
    // Stored even when there is no detector yet, since the next build takes its option, frame and
    // region from here.
    plateDetectorSettings = std::move(settings);
    if (!plateDetector)
        return;
    // Released even when reset throws, so the next Init builds a fresh one.
    auto detector = std::move(plateDetector);
    detector->reset();
}

void EngineComponents::ReleaseVehicleRecognizer()
{
    // The engine and its handle stay, so a recognizer wanted again is rebuilt without a new engine
    // build.
    vehicleRecognizer.reset();
}

void EngineComponents::ReleaseVehicleDetector()
{
    vehicleDetector.reset();
}

} // namespace LprVimora
