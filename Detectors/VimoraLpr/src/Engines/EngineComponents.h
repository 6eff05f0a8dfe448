#pragma once

#include <memory>
#include <vector>

#include "Config/ComponentSettings.h"
#include "Config/DetectorConfig.h"
#include "Config/KindRules.h"
#include "Engines/BuildRetry.h"
#include "Engines/EnginePool.h"
#include "Engines/InferenceEngineWrappers.h"
#include "OVN8/Services.h"
#include "VimoraNumbers/VimoraNumbers.h"

namespace LprVimora {

struct EngineTexts;

// The SDK components of one detector: the shared inference engines it takes from the
// pools, and its own plate detector, vehicle detector and recognizer built on them.
// Used on the detector's frame thread under the detector's lock.
class EngineComponents {
public:
    EngineComponents(OVN8::ILogger* logger, std::shared_ptr<const DetectorConfig> config,
                     PlateDetectorSettings plateDetectorSettings);
    ~EngineComponents();
    EngineComponents(const EngineComponents&) = delete;
    EngineComponents& operator=(const EngineComponents&) = delete;

    // True when every component the configuration needs is built; polls the pools.
    bool Init();
    // Drops the plate detector; the next Init builds one for these settings.
    void ResetPlateDetector(PlateDetectorSettings settings);
    void ReleaseVehicleRecognizer();
    void ReleaseVehicleDetector();
    // Whether a build asked for still runs: destroying the set now would wait for it.
    bool BuildsPending() const noexcept;

    bool UsesBuildLock() const noexcept { return useBuildLock; }
    // The frames the plate detector's tracks are measured in.
    FrameSize PlateFrameSize() const noexcept { return plateDetectorSettings.frame; }
    const std::shared_ptr<VimoraNumbers::ILicensePlateDetector>& PlateDetector() const noexcept
    {
        return plateDetector;
    }
    const std::shared_ptr<VimoraNumbers::IVehicleDetector>& VehicleDetector() const noexcept { return vehicleDetector; }
    const std::shared_ptr<VimoraNumbers::IVehicleRecognizer>& VehicleRecognizer() const noexcept
    {
        return vehicleRecognizer;
    }

private:
    template <class T>
    bool TakeEngine(std::shared_ptr<EngineHandle<T>>& handle, std::shared_ptr<T>& engine, BuildRetry& retry,
                    const EngineTexts& texts);
    template <class T>
    void AskForEngine(std::shared_ptr<EngineHandle<T>>& handle, const std::shared_ptr<T>& engine, BuildRetry& retry);
    std::vector<VimoraNumbers::Polyline> RegionPolylines() const;
    bool BuildPlateDetector();
    bool BuildVehicleDetector();
    bool BuildVehicleRecognizer();
    void ReleaseComponents() noexcept;

    OVN8::ILogger* logger;
    std::shared_ptr<const DetectorConfig> config;
    KindRules rules;
    PlateDetectorSettings plateDetectorSettings;
    std::shared_ptr<InferenceEngineWrapper> lprEngine;
    std::shared_ptr<VehicleRecognizerInferenceEngineWrapper> vehicleRecognizerEngine;
    std::shared_ptr<VehicleDetInferenceEngineWrapper> vehicleDetEngine;
    std::shared_ptr<VimoraNumbers::ILicensePlateDetector> plateDetector;
    std::shared_ptr<VimoraNumbers::IVehicleRecognizer> vehicleRecognizer;
    std::shared_ptr<VimoraNumbers::IVehicleDetector> vehicleDetector;
    bool useBuildLock;
    std::shared_ptr<EngineHandle<InferenceEngineWrapper>> lprHandle;
    std::shared_ptr<EngineHandle<VehicleRecognizerInferenceEngineWrapper>> vehicleRecognizerHandle;
    std::shared_ptr<EngineHandle<VehicleDetInferenceEngineWrapper>> vehicleDetHandle;
    BuildRetry lprRetry, vehicleRecognizerRetry, vehicleDetRetry;
    bool toldNoCountry = false;
};

} // namespace LprVimora
