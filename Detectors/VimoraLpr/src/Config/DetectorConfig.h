/*
 * Holds one channel's settings as plain values that the property code writes and the engine and
 * event code read. Apart from the timeout and the countries, the setters store what they are given
 * without checking it, so ranges and formats must be checked before the call. The class takes no
 * lock of its own. Getters of lists and strings return copies, which stay valid and unchanged when
 * the setting is written again.
 */
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Config/DetectorKind.h"
#include "OVN8/Geometry.h"
#include "Properties/PropertyEnums.h"
#include "VimoraNumbers/Enums.h"

namespace LprVimora {

using Point2d = OVN8::Point2d;
using PointList = std::vector<Point2d>;
using PolylineList = std::vector<PointList>;
using CountrySet = std::set<std::string>;

// Everything the engine and the event code need to know about one channel, as the host
// set it. Written only under the detector's lock; what a change rebuilds follows from
// the component settings made of it.
class DetectorConfig {
public:
    // The largest 32-bit value, about 24.8 days in milliseconds. A timeout that
    // SecondsToMilliseconds saturates ends up at the same number and so also means no forcing.
    static constexpr int32_t NoForcedReport = 2147483647;
    static constexpr int32_t DefaultMinPlateAR = 50;

    // The kind and the frame interval derived from it have no setters and stay fixed for the life
    // of the object.
    explicit DetectorConfig(DetectorKind kind);

    int32_t GetForceReportTimeout() const noexcept { return forceReportTimeout; }
    void SetForceReportTimeout(int32_t milliseconds);

    // Each polyline is one region of the picture; an empty list means the whole picture.
    PolylineList GetCropPolyline() const { return cropPolyline; }
    void SetCropPolyline(PolylineList polylines) { cropPolyline = std::move(polylines); }

    // Undecided: both ways are reported.
    Direction GetDirectionOfMovement() const noexcept { return directionOfMovement; }
    // Not part of the component settings, so a change rebuilds nothing in the engine.
    void SetDirectionOfMovement(Direction direction) { directionOfMovement = direction; }

    int32_t GetDeviceType() const noexcept { return deviceType; }
    int32_t GetDeviceIndex() const noexcept { return deviceIndex; }
    bool IsGpu() const noexcept { return deviceType == VimoraCommon::DeviceInfo::NvidiaGPU; }
    // Type and index are written in one call because they only make sense as a pair; ParseMode
    // gives index 0 for the CPU.
    void SetMode(int32_t type, int32_t index)
    {
        deviceType = type;
        deviceIndex = index;
    }

    int32_t GetEngineOption() const noexcept { return engineOption; }
    void SetEngineOption(int32_t option) { engineOption = option; }

    std::string GetGpuCacheDir() const { return gpuCacheDir; }
    void SetGpuCacheDir(const std::string& directory) { gpuCacheDir = directory; }

    std::string GetNetworksDir() const { return networksDir; }
    void SetNetworksDir(const std::string& directory) { networksDir = directory; }

    // Has no setter because SetCountries works it out from the country set.
    int32_t GetNonCisRegion() const noexcept { return nonCisRegion; }

    std::string GetBrandModelNeuralType() const { return brandModelNeuralType; }
    void SetBrandModelNeuralType(const std::string& type) { brandModelNeuralType = type; }

    bool GetSpeedCalculation() const noexcept { return speedCalculation; }
    void SetSpeedCalculation(bool enabled) { speedCalculation = enabled; }
    SpeedUnit GetSpeedUnits() const noexcept { return speedUnits; }
    // The unit is left out of SpeedSettings, so switching between units does not set up speed
    // measurement again.
    void SetSpeedUnits(SpeedUnit units) { speedUnits = units; }
    float GetSpeedCalcCalibAreaWidth() const noexcept { return speedCalcCalibAreaWidth; }
    void SetSpeedCalcCalibAreaWidth(float width) { speedCalcCalibAreaWidth = width; }
    float GetSpeedCalcCalibAreaHeight() const noexcept { return speedCalcCalibAreaHeight; }
    void SetSpeedCalcCalibAreaHeight(float height) { speedCalcCalibAreaHeight = height; }
    PointList GetSpeedCalcCalibArea() const { return speedCalcCalibArea; }
    void SetSpeedCalcCalibArea(PointList points) { speedCalcCalibArea = std::move(points); }
    // Speed can be measured: switched on, an area with at least one point, both sizes non-zero.
    bool speedEnabled() const noexcept;

    DetectorKind GetKind() const noexcept { return kind; }
    int32_t GetMinFrameInterval() const noexcept { return minFrameInterval; }

    int32_t GetMinPlateAR() const noexcept { return minPlateAR; }
    // In percent, unlike the vehicle quality below, which is a fraction.
    void SetMinPlateAR(int32_t percent) { minPlateAR = percent; }

    CountrySet GetCountries() const { return countries; }
    void SetCountries(const CountrySet& newCountries);

    int32_t GetPlateDetectorOption() const noexcept { return plateDetectorOption; }
    void SetPlateDetectorOption(int32_t option) { plateDetectorOption = option; }

    // Becomes the vehicleRecognizer switch of the component settings; a change releases the
    // engine's vehicle recognizer.
    bool GetEnableVehicleRecognition() const noexcept { return enableVehicleRecognition; }
    void SetEnableVehicleRecognition(bool enabled) { enableVehicleRecognition = enabled; }

    // Becomes the vehicleDetector switch of the component settings, so this setting decides about
    // the vehicle detector, not the plate detector.
    bool GetEnableUnrecognizedPlates() const noexcept { return enableUnrecognizedPlates; }
    void SetEnableUnrecognizedPlates(bool enabled) { enableUnrecognizedPlates = enabled; }

    int32_t GetVehicleDetectionPeriod() const noexcept { return vehicleDetectionPeriod; }
    void SetVehicleDetectionPeriod(int32_t milliseconds) { vehicleDetectionPeriod = milliseconds; }

    float GetMinVehicleQuality() const noexcept { return minVehicleQuality; }
    // The property arrives in percent and is divided by 100 before this call, so 30 is stored as
    // 0.3.
    void SetMinVehicleQuality(float fraction) { minVehicleQuality = fraction; }

private:
    int32_t forceReportTimeout = 0;
    PolylineList cropPolyline;
    Direction directionOfMovement = Direction::Undecided;
    int32_t deviceType = VimoraCommon::DeviceInfo::CPU;
    int32_t deviceIndex = 0;
    int32_t engineOption = 0;
    std::string gpuCacheDir;
    std::string networksDir;
    // Agrees with the empty country set below: SetCountries gives 1 for an empty set as well.
    int32_t nonCisRegion = 1;
    std::string brandModelNeuralType = "MediumAccuracyHighPerfomance";
    bool speedCalculation = false;
    SpeedUnit speedUnits = SpeedUnit::Kmph;
    float speedCalcCalibAreaWidth = 0;
    float speedCalcCalibAreaHeight = 0;
    PointList speedCalcCalibArea;
    DetectorKind kind;
    // Milliseconds between processed frames: 150 for Parking, and 0 for the other kinds, which
    // lets every frame through.
    int32_t minFrameInterval;
    int32_t minPlateAR = DefaultMinPlateAR;
    CountrySet countries;
    int32_t plateDetectorOption = 0;
    bool enableVehicleRecognition = false;
    bool enableUnrecognizedPlates = false;
    int32_t vehicleDetectionPeriod = 750;
    float minVehicleQuality = 0.3f;
};

} // namespace LprVimora
