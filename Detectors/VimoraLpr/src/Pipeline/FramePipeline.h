#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Config/DetectorConfig.h"
#include "Config/KindRules.h"
#include "Engines/EngineComponents.h"
#include "FrameConverter.h"
#include "OVN8/Buffers.h"
#include "OVN8/Services.h"
#include "Pipeline/TrackReport.h"
#include "Pipeline/TrackStates.h"
#include "Pipeline/ValueNames.h"
#include "VimoraNumbers/VimoraNumbers.h"

namespace LprVimora {

// The per-frame work of one detector: frames into the SDK components, the plate and
// vehicle track state machines, and a report per track out. Live and archive rules are
// chosen once, from the detector's kind. Used under the detector's lock.
class FramePipeline {
public:
    FramePipeline(OVN8::ILogger* logger, std::shared_ptr<const DetectorConfig> config,
                  const EngineComponents& components);
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Recognises one frame; the components must be ready.
    FrameReports Process(OVN8::MFF::IPlanarBuffer& frame);
    FrameReports Process(OVN8::MFF::ICompositeBuffer2& frame);
    // Finishes every plate track the SDK still holds.
    FrameReports Flush();

    void SetUpSpeed(const SpeedSettings& settings);
    // Colour frames are kept for the vehicle recognizer only.
    void DropHeldFrames() noexcept;
    // A new vehicle detector numbers its tracks afresh.
    void ForgetVehicleTracks() noexcept;

    VimoraNumbers::VehicleVelocity* SpeedEstimator() const noexcept { return speedEstimator.get(); }
    std::size_t HeldFrames() const noexcept { return frameHistory.Size(); }
    std::size_t VehicleTrackStates() const noexcept { return vehicleStates.size(); }

private:
    bool EarlyVehicle() const;
    NormRect Normalize(const VimoraNumbers::Rect& rect) const;
    FrameReports Recognize(const VimoraNumbers::Frame& frame, uint64_t now);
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
    KindRules rules;
    const EngineComponents& components;
    ValueNames names;
    OVN8::Framework::FrameConverter frameConverter;
    std::map<int32_t, TrackState> trackStates;
    std::map<int32_t, VehicleState> vehicleStates;
    FrameHistory frameHistory;
    std::unique_ptr<VimoraNumbers::VehicleVelocity> speedEstimator;
};

} // namespace LprVimora
