/*
 * Turns the channel configuration and the current frame size into plain snapshots, one for each
 * part of the engine, and compares snapshots value by value. The detector keeps the snapshot it
 * last applied and sets up again just the parts whose section differs in a new one.
 */
#include "Config/ComponentSettings.h"

#include <algorithm>

namespace LprVimora {

bool SamePoints(const PointList& one, const PointList& other) noexcept
{
    // The lengths count too, so a list that is only the start of the other is not equal to it.
    return std::equal(one.begin(), one.end(), other.begin(), other.end(),
                      [](const Point2d& a, const Point2d& b) { return a.x == b.x && a.y == b.y; });
}

PlateDetectorSettings PlateDetectorSettings::From(const DetectorConfig& config, FrameSize frame)
{
    return {config.GetPlateDetectorOption(), config.GetCropPolyline(), frame};
}

bool PlateDetectorSettings::operator==(const PlateDetectorSettings& other) const noexcept
{
    // The frame takes part, so a new frame size alone gives the plate detector new settings.
    return option == other.option && frame == other.frame &&
           std::equal(region.begin(), region.end(), other.region.begin(), other.region.end(), SamePoints);
}

bool SpeedSettings::operator==(const SpeedSettings& other) const noexcept
{
    return enabled == other.enabled && SamePoints(area, other.area) && areaWidth == other.areaWidth &&
           areaHeight == other.areaHeight && frame == other.frame;
}

ComponentSettings ComponentSettings::From(const DetectorConfig& config, FrameSize frame)
{
    ComponentSettings settings;
    settings.engine = EngineBuildSettings::From(config);
    settings.plateDetector = PlateDetectorSettings::From(config, frame);
    settings.vehicleRecognizer = config.GetEnableVehicleRecognition();
    settings.vehicleDetector = config.GetEnableUnrecognizedPlates();
    // The values are matched by position and must follow the order in which SpeedSettings declares
    // its fields.
    settings.speed = {config.speedEnabled(), config.GetSpeedCalcCalibArea(), config.GetSpeedCalcCalibAreaWidth(),
                      config.GetSpeedCalcCalibAreaHeight(), frame};
    return settings;
}

} // namespace LprVimora
