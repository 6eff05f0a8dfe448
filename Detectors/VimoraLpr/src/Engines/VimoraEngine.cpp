#include "Engines/VimoraEngine.h"

#include <utility>

namespace LprVimora {

VimoraEngine::VimoraEngine(OVN8::ILogger* logger, std::shared_ptr<const DetectorConfig> config, FrameSize frame)
    : components(logger, config, PlateDetectorSettings::From(*config, frame)),
      pipeline(logger, std::move(config), components)
{
}

void VimoraEngine::ReleaseVehicleRecognizer()
{
    components.ReleaseVehicleRecognizer();
    // Colour frames are kept for the recognizer only: megabytes each, up to a hundred.
    pipeline.DropHeldFrames();
}

void VimoraEngine::ReleaseVehicleDetector()
{
    components.ReleaseVehicleDetector();
    // The new detector numbers its tracks afresh: the old tracks' states would never end.
    pipeline.ForgetVehicleTracks();
}

} // namespace LprVimora
