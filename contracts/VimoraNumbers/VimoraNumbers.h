#pragma once

#include <memory>
#include <string>
#include <vector>

#include "VimoraNumbers/Types.h"

namespace VimoraNumbers {

class VIMORA_NUMBERS_API ILoggingObject {
public:
    virtual ~ILoggingObject() = default;
    // level 0 is an error; every other level is diagnostic.
    virtual void log(int level, const std::string& text) = 0;
};

// Loaded networks for one device. warmUp is called once after a build.
class VIMORA_NUMBERS_API IInferenceEngine {
public:
    virtual void warmUp() = 0;
    virtual ~IInferenceEngine() = default;
};

class VIMORA_NUMBERS_API ILicensePlateDetector {
public:
    virtual ~ILicensePlateDetector() = default;
    virtual void prepare() = 0;
    // Returns the tracks finished by this frame; label receives the frame label the results belong to.
    virtual std::vector<TrackResult> pushFrame(const Frame& frame, uint64_t& label) = 0;
    virtual std::vector<UnfinalizedTrack> unfinalizedTracks() = 0;
    virtual std::vector<PlateResult> currentPlates() = 0;
    virtual std::vector<TrackResult> finalizeTracks() = 0;
    virtual void reset() = 0;
};

class VIMORA_NUMBERS_API IVehicleDetector {
public:
    virtual ~IVehicleDetector() = default;
    virtual std::vector<VehicleTrack> pushFrame(const Frame& frame, const std::vector<PlateResult>& plates,
                                                uint64_t& mark) = 0;
    virtual std::vector<VehicleTrack> unfinalizedTracks(uint64_t mark) = 0;
    virtual std::vector<VehicleTrack> finalizeTracks() = 0;
};

class VIMORA_NUMBERS_API IVehicleRecognizer {
public:
    virtual ~IVehicleRecognizer() = default;
    virtual Rect vehicleRectByPlate(const Frame& frame, const std::vector<Point>& plateCorners, int32_t reserved,
                                    PlateCountry country, bool doubleLine, RussianNumberType plateType) = 0;
    virtual std::vector<BrandModel> brandModel(const Frame& frame, const Rect& vehicle, PlateCountry country) = 0;
    virtual std::string color(const Frame& frame, const Rect& vehicle) = 0;
    virtual HeadlightStatusV2 headlights(const Frame& frame, const std::vector<Point>& plateCorners, int32_t reserved,
                                         PlateCountry country, bool doubleLine, RussianNumberType plateType,
                                         float onThreshold, float highThreshold, float minShare) = 0;
};

// Builders answer null on failure.
class VIMORA_NUMBERS_API VimoraRecognitionFactory {
public:
    static std::shared_ptr<IInferenceEngine> buildInferenceEngine(const std::vector<PlateCountry>& countries,
                                                                  int32_t option, const std::string& networksDir,
                                                                  const std::string& cacheDir,
                                                                  NNPreferredBackend backend, int32_t deviceIndex,
                                                                  bool cacheDirEmpty);
    static std::shared_ptr<IInferenceEngine> buildVehicleInferenceEngine(int32_t option, const std::string& networksDir,
                                                                         const std::string& cacheDir,
                                                                         NNPreferredBackend backend,
                                                                         int32_t deviceIndex, bool cacheDirEmpty);
    static std::shared_ptr<IInferenceEngine>
    buildVehicleRecognizerInferenceEngine(int32_t option, const std::string& networksDir, const std::string& cacheDir,
                                          BrandModelNeuralType neuralType, NNPreferredBackend backend,
                                          int32_t deviceIndex, bool cacheDirEmpty);

    static std::shared_ptr<ILicensePlateDetector>
    buildLicensePlateDetector(const std::shared_ptr<IInferenceEngine>& engine, int32_t option, RecognizerType type,
                              const std::vector<Polyline>& roiPolylines);
    static std::shared_ptr<IVehicleDetector> buildVehicleDetector(const std::shared_ptr<IInferenceEngine>& engine,
                                                                  bool trackVehicles, RoiStrategy strategy,
                                                                  const std::vector<Polyline>& roiPolylines);
    static std::shared_ptr<IVehicleRecognizer> buildVehicleRecognizer(const std::shared_ptr<IInferenceEngine>& engine);

    // The logger lives as long as the process; null switches SDK logging off.
    static void setLogger(ILoggingObject* logger);
};

// A plate track's speed and the height above the road its plate was taken to move at.
struct SpeedEstimate {
    double metersPerSecond = 0;      // 0 when no estimate can be made
    double plateHeightMeters = 0;    // 0: the calibration gave no camera, the speed is that on the road
    bool plateHeightAssumed = false; // the plate's size is not known: a typical height was used
};

// Speed of a track through a calibrated road area, in metres per second. The area lies on the
// road; plates move above it, at a height measured from their size where it is known.
class VIMORA_NUMBERS_API VehicleVelocity {
public:
    VehicleVelocity();
    ~VehicleVelocity();
    VehicleVelocity(const VehicleVelocity&) = delete;
    VehicleVelocity& operator=(const VehicleVelocity&) = delete;

    // points: top-left, top-right, bottom-right, bottom-left of the area, in pixels.
    bool InitWithRect(const std::vector<PointF>& points, float areaWidth, float areaHeight, int32_t frameWidth,
                      int32_t frameHeight, SpeedEstimateExcludeRules rules);
    // 0 when no estimate can be made.
    double CalculateSpeed(const TrackResult& track, uint64_t firstMs, uint64_t lastMs);
    // The box's lower edge stands on the road.
    double CalculateSpeed(const VehicleTrack& track, uint64_t firstMs, uint64_t lastMs);
    SpeedEstimate EstimateSpeed(const TrackResult& track, uint64_t firstMs, uint64_t lastMs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace VimoraNumbers
