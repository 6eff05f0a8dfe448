#include "Config/DetectorConfig.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace LprVimora {

namespace {

constexpr int32_t kParkingFrameInterval = 150;

constexpr std::array<std::string_view, 10> kCisCountries = {"Armenia",    "Azerbaijan", "Belarus", "Kyrgyzstan",
                                                            "Kazakhstan", "Moldova",    "Russia",  "Turkmenistan",
                                                            "Tajikistan", "Uzbekistan"};

} // namespace

DetectorConfig::DetectorConfig(DetectorKind detectorKind)
    : kind(detectorKind), minFrameInterval(detectorKind == DetectorKind::Parking ? kParkingFrameInterval : 0)
{
}

void DetectorConfig::ClearEngineFlags() noexcept
{
    engineChanged = false;
    plateDetectorChanged = false;
    vehicleRecognitionChanged = false;
    unrecognizedPlatesChanged = false;
}

void DetectorConfig::SetFrameSize(int32_t width, int32_t height)
{
    if (width == frameWidth && height == frameHeight)
        return;
    frameWidth = width;
    frameHeight = height;
    plateDetectorChanged = true;
    RaiseSpeedChangedIfEnabled();
}

void DetectorConfig::SetForceReportTimeout(int32_t milliseconds)
{
    forceReportTimeout = milliseconds == 0 ? NoForcedReport : milliseconds;
}

void DetectorConfig::SetCropPolyline(PolylineList polylines)
{
    cropPolyline = std::move(polylines);
    plateDetectorChanged = true;
}

void DetectorConfig::SetMode(int32_t type, int32_t index)
{
    if (type == deviceType && index == deviceIndex)
        return;
    deviceType = type;
    deviceIndex = index;
    engineChanged = true;
}

void DetectorConfig::SetEngineOption(int32_t option)
{
    if (option == engineOption)
        return;
    engineOption = option;
    engineChanged = true;
}

void DetectorConfig::SetGpuCacheDir(const std::string& directory)
{
    if (directory == gpuCacheDir)
        return;
    gpuCacheDir = directory;
    engineChanged = true;
}

void DetectorConfig::SetNetworksDir(const std::string& directory)
{
    if (directory == networksDir)
        return;
    networksDir = directory;
    engineChanged = true;
}

void DetectorConfig::SetBrandModelNeuralType(const std::string& type)
{
    if (type == brandModelNeuralType)
        return;
    brandModelNeuralType = type;
    // The recognizer's inference engine is built for one accuracy: only a new engine takes it.
    engineChanged = true;
}

bool DetectorConfig::speedEnabled() const noexcept
{
    return speedCalculation && !speedCalcCalibArea.empty() && speedCalcCalibAreaWidth != 0 &&
           speedCalcCalibAreaHeight != 0;
}

void DetectorConfig::RaiseSpeedChangedIfEnabled() noexcept
{
    if (speedEnabled())
        speedChanged = true;
}

void DetectorConfig::SetSpeedCalculation(bool enabled)
{
    if (enabled == speedCalculation)
        return;
    speedCalculation = enabled;
    RaiseSpeedChangedIfEnabled();
}

void DetectorConfig::SetSpeedCalcCalibAreaWidth(float width)
{
    speedCalcCalibAreaWidth = width;
    RaiseSpeedChangedIfEnabled();
}

void DetectorConfig::SetSpeedCalcCalibAreaHeight(float height)
{
    speedCalcCalibAreaHeight = height;
    RaiseSpeedChangedIfEnabled();
}

void DetectorConfig::SetSpeedCalcCalibArea(PointList points)
{
    speedCalcCalibArea = std::move(points);
    RaiseSpeedChangedIfEnabled();
}

void DetectorConfig::SetCountries(const CountrySet& newCountries)
{
    if (newCountries != countries) {
        countries = newCountries;
        engineChanged = true;
    }
    const bool anyCis = std::any_of(countries.begin(), countries.end(), [](const std::string& country) {
        return std::find(kCisCountries.begin(), kCisCountries.end(), country) != kCisCountries.end();
    });
    nonCisRegion = anyCis ? 0 : 1;
    vehicleRecognitionChanged = true;
}

void DetectorConfig::SetPlateDetectorOption(int32_t option)
{
    if (option == plateDetectorOption)
        return;
    plateDetectorOption = option;
    plateDetectorChanged = true;
}

void DetectorConfig::SetEnableVehicleRecognition(bool enabled)
{
    if (enabled == enableVehicleRecognition)
        return;
    enableVehicleRecognition = enabled;
    vehicleRecognitionChanged = true;
}

void DetectorConfig::SetEnableUnrecognizedPlates(bool enabled)
{
    enableUnrecognizedPlates = enabled;
    unrecognizedPlatesChanged = true;
}

} // namespace LprVimora
