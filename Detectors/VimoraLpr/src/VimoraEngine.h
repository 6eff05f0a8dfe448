#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "DetectorConfig.h"
#include "EnginePool.h"
#include "InferenceEngineWrappers.h"
#include "OVN8/Services.h"
#include "ValueMaps.h"
#include "VimoraNumbers/VimoraNumbers.h"

namespace LprVimora {

struct EngineTexts;

// The recognition engine of one detector. It takes shared inference engines from the
// pools, builds its own SDK detectors and recognizer on them, and sets up speed
// estimation. Used on the detector's frame thread under the detector's lock.
class VimoraEngine {
public:
    VimoraEngine(OVN8::ILogger* logger, std::shared_ptr<const DetectorConfig> config);
    ~VimoraEngine();
    VimoraEngine(const VimoraEngine&) = delete;
    VimoraEngine& operator=(const VimoraEngine&) = delete;

    // True when every component the configuration needs is built; polls the pools.
    bool Init();
    void ResetPlateDetector();
    void ReleaseVehicleRecognizer();
    void ReleaseVehicleDetector();
    void SetUpSpeed();

    // SDK values as the host names them; unknown values are logged and fall back.
    std::string GetPlateCountry(VimoraNumbers::PlateCountry country) const;
    HostValue GetPlateType(VimoraNumbers::RussianNumberType type) const;
    HostValue GetVehicleType(VimoraNumbers::VehicleType type) const;
    int32_t GetDirection(VimoraNumbers::VehicleDirection direction) const;
    int32_t GetHeadlightsStatus(VimoraNumbers::HeadlightStatusV2 status) const;
    static std::string GetPlateState(const VimoraNumbers::PlateTrackBase& track);
    static std::string GetPlateColor(const VimoraNumbers::PlateTrackBase& track);

    bool UsesBuildLock() const noexcept { return useBuildLock; }
    const std::shared_ptr<VimoraNumbers::ILicensePlateDetector>& PlateDetector() const noexcept
    {
        return plateDetector;
    }
    const std::shared_ptr<VimoraNumbers::IVehicleDetector>& VehicleDetector() const noexcept { return vehicleDetector; }
    const std::shared_ptr<VimoraNumbers::IVehicleRecognizer>& VehicleRecognizer() const noexcept
    {
        return vehicleRecognizer;
    }
    VimoraNumbers::VehicleVelocity* SpeedEstimator() const noexcept { return speedEstimator.get(); }

private:
    template <class T>
    bool TakeEngine(std::shared_ptr<EngineHandle<T>>& handle, std::shared_ptr<T>& engine, const EngineTexts& texts);
    std::vector<VimoraNumbers::Polyline> RegionPolylines() const;
    bool BuildPlateDetector();
    bool BuildVehicleDetector();
    bool BuildVehicleRecognizer();
    void ReleaseComponents() noexcept;

    OVN8::ILogger* logger;
    std::shared_ptr<const DetectorConfig> config;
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
    std::unique_ptr<VimoraNumbers::VehicleVelocity> speedEstimator;
};

} // namespace LprVimora
