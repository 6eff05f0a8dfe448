#pragma once

#include <cstdint>

#include "Config/DetectorConfig.h"
#include "Config/EngineBuildSettings.h"

namespace LprVimora {

// The size of the frames a component works on; it travels with the frames.
struct FrameSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const FrameSize&) const = default;
};

// The host's points carry no comparison of their own.
bool SamePoints(const PointList& one, const PointList& other) noexcept;

struct PlateDetectorSettings {
    int32_t option = 0;
    PolylineList region; // normalised; empty: the whole picture
    FrameSize frame;

    static PlateDetectorSettings From(const DetectorConfig& config, FrameSize frame);
    bool operator==(const PlateDetectorSettings& other) const noexcept;
};

struct SpeedSettings {
    bool enabled = false; // switched on, with an area and both sizes
    PointList area;       // normalised
    float areaWidth = 0;  // metres
    float areaHeight = 0;
    FrameSize frame;
    bool operator==(const SpeedSettings& other) const noexcept;
};

// What each part of the engine is built or set up from. The detector sets a part up
// anew when its settings differ from those it was last given.
struct ComponentSettings {
    EngineBuildSettings engine;
    PlateDetectorSettings plateDetector;
    bool vehicleRecognizer = false;
    bool vehicleDetector = false;
    SpeedSettings speed;

    static ComponentSettings From(const DetectorConfig& config, FrameSize frame);
    bool operator==(const ComponentSettings&) const = default;
};

} // namespace LprVimora
