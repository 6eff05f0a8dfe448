#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Config/DetectorConfig.h"
#include "Engines/BuildRetry.h"
#include "Engines/EnginePool.h"
#include "Engines/InferenceEngineWrappers.h"
#include "FrameConverter.h"
#include "OVN8/Buffers.h"
#include "OVN8/Services.h"
#include "Pipeline/TrackReport.h"
#include "Pipeline/TrackStates.h"
#include "Pipeline/ValueMaps.h"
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

    // Recognises one frame; label receives the frame time the reports belong to.
    TrackReports ProcessFrame(OVN8::MFF::IPlanarBuffer* frame, uint64_t& label);
    TrackReports ProcessFrame(OVN8::MFF::ICompositeBuffer2* frame, uint64_t& label);
    // Finishes every plate track the SDK still holds; label receives the last one's time.
    TrackReports Flush(uint64_t& label);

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
    std::size_t HeldFrames() const noexcept { return frameHistory.Size(); }
    // Whether a build this engine asked for still runs: destroying it now would wait for it.
    bool BuildsPending() const noexcept;
    std::size_t VehicleTrackStates() const noexcept { return vehicleStates.size(); }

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

    bool EarlyVehicle() const;
    NormRect Normalize(const VimoraNumbers::Rect& rect) const;
    TrackReports Recognize(const VimoraNumbers::Frame& frame, uint64_t now, uint64_t& label);
    TrackReport LiveTrack(const VimoraNumbers::UnfinalizedTrack& track, uint64_t now, uint64_t& smallestPlateLabel);
    TrackReport FinishedTrack(const VimoraNumbers::TrackResult& track, uint64_t& smallestPlateLabel);
    TrackReport FinishedArchiveTrack(const VimoraNumbers::TrackResult& track);
    void UpdateHypotheses(PlateReport& report, const std::string& text, int32_t quality,
                          const VimoraNumbers::PlateTrackBase& track, const VimoraNumbers::PlateResult& plate) const;
    void AbsencePass(TrackReports& records);
    void VehicleStep(const VimoraNumbers::Frame& frame, uint64_t now, TrackReports& records,
                     uint64_t& smallestVehicleLabel);
    // Vehicle attributes from the stored colour frame of this label: located by the
    // plate's corners, or given the vehicle's own rectangle.
    void RecognizeVehicle(uint64_t label, std::optional<VehicleAttributes>& attributes,
                          const std::vector<VimoraNumbers::Point>* plateCorners, const VimoraNumbers::Rect* vehicleRect,
                          VimoraNumbers::PlateCountry country, bool doubleLine,
                          VimoraNumbers::RussianNumberType plateType);

    OVN8::ILogger* logger;
    std::shared_ptr<const DetectorConfig> config;
    std::shared_ptr<InferenceEngineWrapper> lprEngine;
    std::shared_ptr<VehicleRecognizerInferenceEngineWrapper> vehicleRecognizerEngine;
    std::shared_ptr<VehicleDetInferenceEngineWrapper> vehicleDetEngine;
    std::shared_ptr<VimoraNumbers::ILicensePlateDetector> plateDetector;
    std::shared_ptr<VimoraNumbers::IVehicleRecognizer> vehicleRecognizer;
    std::shared_ptr<VimoraNumbers::IVehicleDetector> vehicleDetector;
    OVN8::Framework::FrameConverter frameConverter;
    bool useBuildLock;
    std::shared_ptr<EngineHandle<InferenceEngineWrapper>> lprHandle;
    std::shared_ptr<EngineHandle<VehicleRecognizerInferenceEngineWrapper>> vehicleRecognizerHandle;
    std::shared_ptr<EngineHandle<VehicleDetInferenceEngineWrapper>> vehicleDetHandle;
    BuildRetry lprRetry, vehicleRecognizerRetry, vehicleDetRetry;
    bool toldNoCountry = false;
    std::map<int32_t, TrackState> trackStates;
    std::map<int32_t, VehicleState> vehicleStates;
    FrameHistory frameHistory;
    std::unique_ptr<VimoraNumbers::VehicleVelocity> speedEstimator;
};

} // namespace LprVimora
