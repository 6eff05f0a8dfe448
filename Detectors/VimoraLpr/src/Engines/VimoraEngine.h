#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "Config/DetectorConfig.h"
#include "Engines/EngineComponents.h"
#include "OVN8/Buffers.h"
#include "OVN8/Services.h"
#include "Pipeline/FramePipeline.h"
#include "Pipeline/TrackReport.h"

namespace LprVimora {

// The recognition engine of one detector: its SDK components and the per-frame
// pipeline that runs them. A configuration change tells it which part to set up anew.
// Used on the detector's frame thread under the detector's lock.
class VimoraEngine {
public:
    // Its plate detector is built for frames of this size.
    VimoraEngine(OVN8::ILogger* logger, std::shared_ptr<const DetectorConfig> config, FrameSize frame = {});

    // True when every component the configuration needs is built; polls the pools.
    bool Init() { return components.Init(); }
    void ResetPlateDetector(PlateDetectorSettings settings) { components.ResetPlateDetector(std::move(settings)); }
    void ReleaseVehicleRecognizer();
    void ReleaseVehicleDetector();
    void SetUpSpeed(const SpeedSettings& settings) { pipeline.SetUpSpeed(settings); }

    FrameReports ProcessFrame(OVN8::MFF::IPlanarBuffer& frame) { return pipeline.Process(frame); }
    FrameReports ProcessFrame(OVN8::MFF::ICompositeBuffer2& frame) { return pipeline.Process(frame); }
    FrameReports Flush() { return pipeline.Flush(); }

    // Whether a build this engine asked for still runs: destroying it now would wait for it.
    bool BuildsPending() const noexcept { return components.BuildsPending(); }

    const EngineComponents& Components() const noexcept { return components; }
    const FramePipeline& Pipeline() const noexcept { return pipeline; }

private:
    // Destroyed after the pipeline that uses them.
    EngineComponents components;
    FramePipeline pipeline;
};

} // namespace LprVimora
