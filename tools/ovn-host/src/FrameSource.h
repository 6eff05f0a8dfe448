#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Frame.h"

namespace OvnHost {

// Raised for input that cannot be used; the message names the cause.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Fills the next frame; false at the end.
    virtual bool Next(Frame& frame) = 0;
    // Frames expected in all, 0 when unknown.
    virtual long ExpectedFrames() const = 0;
    // Frames per second of the input, 0 when unknown.
    virtual double FrameRate() const = 0;
    // Frames that could not be decoded and were skipped.
    virtual long CorruptFrames() const { return 0; }
};

struct SourceOptions {
    // Added to every time stamp (milliseconds since 1970); files count from their start.
    uint64_t startTimeMs = 1'700'000'000'000ULL;
    double imageFrameRate = 25; // for folders of images
    // Demo scene.
    int sceneWidth = 1280;
    int sceneHeight = 720;
    int sceneFrames = 250;
    int sceneVehicles = 6;
    unsigned sceneSeed = 1;
};

// A video file, a folder of images, or (empty path) the generated demo scene.
std::unique_ptr<FrameSource> OpenSource(const std::string& path, const SourceOptions& options);

struct PropertySetting;

// Properties the demo scene needs: its countries and its speed calibration.
std::vector<PropertySetting> DemoSettings(const SourceOptions& options);

// The truth of the demo scene OpenSource("") renders, as the generator writes it.
std::string DemoSceneTruth(const SourceOptions& options);

} // namespace OvnHost
