#pragma once

// Scripting interface of the scripted recognition SDK (libvimora_numbers_scripted.so).
// The library has the same declarations as the real SDK; its builders, detectors and
// recognizers answer whatever a test scripted here, and count what they were asked.
//
// A typical test:
//   auto& sdk = ScriptedSdk::Sdk::Instance();
//   sdk.Reset();
//   sdk.PlatesAt(1000).Show(ScriptedSdk::PlateTrack(7, "A123BC", 0.9f, {1000}));
//   sdk.PlatesAt(1040).Finish(ScriptedSdk::PlateTrack(7, "A123BC", 0.9f, {1000, 1040}));

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VimoraNumbers/VimoraNumbers.h"

#define SCRIPTED_SDK_API __attribute__((visibility("default")))

namespace ScriptedSdk {

using VimoraNumbers::BrandModel;
using VimoraNumbers::Point;
using VimoraNumbers::Rect;

inline Rect DefaultPlateRect()
{
    return {100, 200, 120, 30};
}

inline Rect DefaultVehicleRect()
{
    return {60, 80, 400, 300};
}

inline std::vector<Point> CornersOf(const Rect& rect)
{
    return {{rect.x, rect.y},
            {rect.x + rect.width, rect.y},
            {rect.x + rect.width, rect.y + rect.height},
            {rect.x, rect.y + rect.height}};
}

// One plate reading on the frame with this label (SDK time = label x 1000).
inline VimoraNumbers::PlateResult Plate(std::string text, float reliability, uint64_t label,
                                        Rect rect = DefaultPlateRect())
{
    VimoraNumbers::PlateResult plate;
    plate.text = std::move(text);
    plate.reliability = reliability;
    plate.rect = rect;
    plate.points = CornersOf(rect);
    plate.frameLabel = label;
    plate.timestampMicrosecond = label * 1000;
    return plate;
}

// A plate track in one line: PlateTrack(7, "A123BC", 0.9f, {1000, 1040}).Country(PlateCountry::Russia).
// Its reliability is the last reading's unless set; it converts to a finished or a live track.
class PlateTrack {
public:
    explicit PlateTrack(int32_t id) { track.trackId = id; }
    PlateTrack(int32_t id, const std::string& text, float reliability, std::initializer_list<uint64_t> labels,
               Rect rect = DefaultPlateRect())
        : PlateTrack(id)
    {
        Reads(text, reliability, labels, rect);
    }

    PlateTrack& Read(const std::string& text, float reliability, uint64_t label, Rect rect = DefaultPlateRect())
    {
        track.plates.push_back(Plate(text, reliability, label, rect));
        return *this;
    }
    PlateTrack& Reads(const std::string& text, float reliability, std::initializer_list<uint64_t> labels,
                      Rect rect = DefaultPlateRect())
    {
        for (uint64_t label : labels)
            Read(text, reliability, label, rect);
        return *this;
    }
    PlateTrack& Reliability(float value)
    {
        reliability = value;
        return *this;
    }
    PlateTrack& Country(VimoraNumbers::PlateCountry country)
    {
        track.plateCountry = country;
        return *this;
    }
    PlateTrack& Type(VimoraNumbers::RussianNumberType type)
    {
        track.plateType = type;
        return *this;
    }
    PlateTrack& Uae(VimoraNumbers::UAENumberType::Emirate emirate, VimoraNumbers::UAENumberType::PlateColor color)
    {
        track.plateTypeUAE = {emirate, color};
        return *this;
    }
    PlateTrack& Belize(VimoraNumbers::BelizeNumberType::Region region)
    {
        track.plateTypeBZ = region;
        return *this;
    }
    PlateTrack& DoubleLine(bool value = true)
    {
        track.doubleLine = value;
        return *this;
    }
    PlateTrack& Direction(VimoraNumbers::VehicleDirection value)
    {
        direction = value;
        return *this;
    }
    PlateTrack& FullText(std::string text)
    {
        fullText = std::move(text);
        return *this;
    }
    // Readings without corner points.
    PlateTrack& WithoutCorners()
    {
        for (auto& plate : track.plates)
            plate.points.clear();
        return *this;
    }

    VimoraNumbers::TrackResult Finished() const
    {
        VimoraNumbers::TrackResult result;
        static_cast<VimoraNumbers::PlateTrackBase&>(result) = Base();
        result.vehicleDirection = direction;
        return result;
    }
    VimoraNumbers::UnfinalizedTrack Live() const
    {
        VimoraNumbers::UnfinalizedTrack result;
        static_cast<VimoraNumbers::PlateTrackBase&>(result) = Base();
        result.fullText = fullText ? *fullText : (track.plates.empty() ? std::string() : track.plates.back().text);
        return result;
    }
    operator VimoraNumbers::TrackResult() const { return Finished(); }
    operator VimoraNumbers::UnfinalizedTrack() const { return Live(); }

private:
    VimoraNumbers::PlateTrackBase Base() const
    {
        VimoraNumbers::PlateTrackBase base = track;
        base.reliability = reliability ? *reliability : (track.plates.empty() ? 0.f : track.plates.back().reliability);
        return base;
    }

    VimoraNumbers::PlateTrackBase track;
    std::optional<float> reliability;
    std::optional<std::string> fullText;
    VimoraNumbers::VehicleDirection direction = VimoraNumbers::VehicleDirection::Unknown;
};

// A vehicle track in one line: CarTrack(3, {1000, 1040}); the best observation is the last unless set.
class CarTrack {
public:
    explicit CarTrack(int32_t id) { track.trackVehicleId = id; }
    CarTrack(int32_t id, std::initializer_list<uint64_t> labels, Rect rect = DefaultVehicleRect()) : CarTrack(id)
    {
        for (uint64_t label : labels)
            Seen(label, rect);
    }

    CarTrack& Seen(uint64_t label, Rect rect = DefaultVehicleRect())
    {
        track.vehicles.push_back({rect, label, label * 1000});
        return *this;
    }
    CarTrack& Best(size_t index)
    {
        best = index;
        return *this;
    }
    CarTrack& WithPlate(bool value = true)
    {
        track.hasTrackLicensePlate = value;
        return *this;
    }

    VimoraNumbers::VehicleTrack Get() const
    {
        VimoraNumbers::VehicleTrack result = track;
        if (!result.vehicles.empty())
            result.bestVehicle = result.vehicles.at(best ? *best : result.vehicles.size() - 1);
        return result;
    }
    operator VimoraNumbers::VehicleTrack() const { return Get(); }

private:
    VimoraNumbers::VehicleTrack track;
    std::optional<size_t> best;
};

// What the plate detector answers for the frame with one label.
struct PlateFrame {
    std::vector<VimoraNumbers::TrackResult> finished;
    std::vector<VimoraNumbers::UnfinalizedTrack> live;
    // currentPlates() after this frame; unset: the last reading of every live track.
    std::optional<std::vector<VimoraNumbers::PlateResult>> current;
    // Label handed back by pushFrame; unset: the frame's own label.
    std::optional<uint64_t> label;
    // pushFrame throws std::runtime_error with this text.
    std::optional<std::string> error;

    PlateFrame& Finish(VimoraNumbers::TrackResult track)
    {
        finished.push_back(std::move(track));
        return *this;
    }
    PlateFrame& Show(VimoraNumbers::UnfinalizedTrack track)
    {
        live.push_back(std::move(track));
        return *this;
    }
    PlateFrame& Fail(std::string text)
    {
        error = std::move(text);
        return *this;
    }
};

// What the vehicle detector answers for the frame with one label (its mark is that label).
struct VehicleFrame {
    std::vector<VimoraNumbers::VehicleTrack> finished;
    std::vector<VimoraNumbers::VehicleTrack> live;
    std::optional<std::string> error;

    VehicleFrame& Finish(VimoraNumbers::VehicleTrack track)
    {
        finished.push_back(std::move(track));
        return *this;
    }
    VehicleFrame& Show(VimoraNumbers::VehicleTrack track)
    {
        live.push_back(std::move(track));
        return *this;
    }
    VehicleFrame& Fail(std::string text)
    {
        error = std::move(text);
        return *this;
    }
};

// What the vehicle recognizer answers for a frame.
struct RecognizerAnswer {
    Rect vehicleRect = DefaultVehicleRect();
    std::vector<BrandModel> brandModels;
    std::string color;
    VimoraNumbers::HeadlightStatusV2 headlights = VimoraNumbers::HeadlightStatusV2::Off;
    std::optional<std::string> error; // every operation throws std::runtime_error with this text
};

enum class Builder { PlateEngine, VehicleEngine, RecognizerEngine, PlateDetector, VehicleDetector, Recognizer };
constexpr int BuilderCount = 6;

// What one builder call does.
struct Outcome {
    enum class Kind { Succeed, Null, Throw, ThrowUnknown } kind = Kind::Succeed;
    std::string text;

    static Outcome Succeed() { return {}; }
    static Outcome Null() { return {Kind::Null, {}}; }
    // Throws std::runtime_error(text).
    static Outcome Throw(std::string text) { return {Kind::Throw, std::move(text)}; }
    // Throws something that is not a std::exception.
    static Outcome ThrowUnknown() { return {Kind::ThrowUnknown, {}}; }
};

// Arguments of one inference-engine build.
struct EngineBuildCall {
    Builder builder = Builder::PlateEngine;
    std::vector<VimoraNumbers::PlateCountry> countries; // plate engine only
    int32_t option = 0;
    std::string networksDir;
    std::string cacheDir;
    std::optional<VimoraNumbers::BrandModelNeuralType> neuralType; // recognizer engine only
    VimoraNumbers::NNPreferredBackend backend = VimoraNumbers::NNPreferredBackend::GPU;
    int32_t deviceIndex = 0;
    bool cacheDirEmpty = false;
    int engineId = 0; // id the engine gets if this build succeeds
};

// Arguments of one component build; engineId 0 means no engine was passed.
struct ComponentBuildCall {
    Builder builder = Builder::PlateDetector;
    int engineId = 0;
    int32_t option = 0;                                                                // plate detector
    VimoraNumbers::RecognizerType recognizerType = VimoraNumbers::RecognizerType::CPU; // plate detector
    bool trackVehicles = false;                                                        // vehicle detector
    VimoraNumbers::RoiStrategy strategy;                                               // vehicle detector
    std::vector<VimoraNumbers::Polyline> polylines;
};

struct FrameSeen {
    const uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t step = 0;
    VimoraNumbers::FrameDevice device = VimoraNumbers::FrameDevice::Host;
    VimoraNumbers::FrameColor color = VimoraNumbers::FrameColor::Native;
    uint64_t frameLabel = 0;
    uint64_t timestampMicrosecond = 0;
    std::vector<VimoraNumbers::PlateResult> plates; // vehicle detector: the plates it was given
};

struct RecognizerCall {
    std::string operation; // "vehicleRectByPlate", "brandModel", "color", "headlights"
    FrameSeen frame;
    Rect rect;
    std::vector<Point> corners;
    int32_t reserved = 0;
    VimoraNumbers::PlateCountry country = VimoraNumbers::PlateCountry::Other;
    bool doubleLine = false;
    VimoraNumbers::RussianNumberType plateType = VimoraNumbers::RussianNumberType::Unknown;
    float onThreshold = 0;
    float highThreshold = 0;
    float minShare = 0;
};

struct VelocityInit {
    std::vector<VimoraNumbers::PointF> points;
    float areaWidth = 0;
    float areaHeight = 0;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    VimoraNumbers::SpeedEstimateExcludeRules rules;
};

struct SpeedCall {
    bool vehicleTrack = false;
    int32_t trackId = 0;
    uint64_t firstMs = 0;
    uint64_t lastMs = 0;
};

struct Counts {
    int enginesAlive = 0;
    int warmUps = 0;
    int plateDetectorsAlive = 0;
    int prepares = 0;
    int pushFrames = 0;
    int unfinalizedCalls = 0;
    int currentPlatesCalls = 0;
    int plateFinalizes = 0;
    int resets = 0;
    int vehicleDetectorsAlive = 0;
    int vehiclePushFrames = 0;
    int vehicleUnfinalizedCalls = 0;
    int vehicleFinalizes = 0;
    int recognizersAlive = 0;
    int velocitiesAlive = 0;
    int maxConcurrentEngineBuilds = 0;
};

// The process-wide script. Every operation is thread-safe; references handed out for
// scripting (PlatesAt, VehiclesAt, Recognizer*) are meant to be filled before the
// engine is fed the frame they describe.
class SCRIPTED_SDK_API Sdk {
public:
    static Sdk& Instance();

    // Forgets scripts, records and counters and opens every gate. Objects still alive
    // stay counted; the logger handed to setLogger is kept.
    void Reset();
    // Forgets only the call records; scripts, outcomes and counters stay (long runs).
    void ForgetRecords();

    // Builders: queued outcomes are used one per call, then the standing outcome.
    void Next(Builder builder, Outcome outcome);
    void Always(Builder builder, Outcome outcome);
    // While a gate is closed, calls of that builder wait in it until it opens.
    void CloseGate(Builder builder);
    void OpenGate(Builder builder);
    // Blocks until at least count calls of the builder wait in its closed gate.
    void WaitUntilWaiting(Builder builder, int count = 1);
    // Runs inside every inference-engine build, after the gate, before the outcome.
    void OnEngineBuild(std::function<void(const EngineBuildCall&)> hook);

    int Calls(Builder builder) const;
    std::vector<EngineBuildCall> EngineBuilds() const;
    std::vector<EngineBuildCall> EngineBuilds(Builder builder) const;
    std::vector<ComponentBuildCall> ComponentBuilds(Builder builder) const;
    // Id of an engine built by this SDK (1, 2, ... in build order); 0 for anything else.
    static int EngineId(const VimoraNumbers::IInferenceEngine* engine);
    // Kind of builder that made this engine.
    static Builder EngineKind(const VimoraNumbers::IInferenceEngine* engine);

    // Plate detectors (all share this script).
    PlateFrame& PlatesAt(uint64_t label);
    // Answer of the next finalizeTracks(); later calls answer nothing.
    void PlatesOnFinalize(std::vector<VimoraNumbers::TrackResult> tracks);
    std::vector<FrameSeen> PlateFrames() const;
    // Off: pushed frames are counted but not described (long runs); Reset turns it on.
    void KeepFrameRecords(bool keep);
    // finalizeTracks() and reset() of plate detectors, and finalizeTracks() of vehicle
    // detectors, throw std::runtime_error with this text; nullopt stops it.
    void FailFinalizing(std::optional<std::string> text);

    // Vehicle detectors (all share this script).
    VehicleFrame& VehiclesAt(uint64_t label);
    void VehiclesOnFinalize(std::vector<VimoraNumbers::VehicleTrack> tracks);
    std::vector<FrameSeen> VehicleFrames() const;

    // Vehicle recognizers: the answer for a frame label, else the default answer.
    RecognizerAnswer& RecognizerDefault();
    RecognizerAnswer& RecognizerAt(uint64_t label);
    std::vector<RecognizerCall> RecognizerCalls() const;

    Counts GetCounts() const;

    // The logger the plug-in gave to setLogger, and how often it did.
    VimoraNumbers::ILoggingObject* Logger() const;
    int SetLoggerCalls() const;

    // Speed estimators.
    void SetVelocityInitAnswer(bool answer);
    void SetSpeed(double metresPerSecond);
    std::vector<VelocityInit> VelocityInits() const;
    std::vector<SpeedCall> SpeedCalls() const;

    struct State;
    State& Internal() { return *state; }

private:
    Sdk();
    std::unique_ptr<State> state;
};

} // namespace ScriptedSdk
