#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "NormRect.h"
#include "TargetsReportingHelper.h"

namespace LprVimora {

// An SDK pixel rectangle divided by the frame size; not clamped.
using NormRect = OVN8::Framework::NormRect;

using LifeState = OVN8::Framework::TargetsReportingHelper::LifeState;

struct TargetInfo {
    NormRect rect;
    LifeState lifeState = LifeState::Appeared;
};

struct PlateHypothesis {
    int32_t quality = 0; // percent
    std::string country;
    uint64_t timeBest = 0;
    NormRect rect;
    int32_t plateType = 59;
    std::string plateTypeName = "UnknownPlateType";
    std::string plateState;
    std::string plateColor;
};

struct VehicleAttributes {
    int32_t vehicleClass = 0;
    std::string vehicleClassName = "VehicleClassUnknown";
    std::string brand;
    std::string model;
    std::string color;
    int32_t headlights = 0;
    float quality = 0;
};

struct UnrecognizedVehicle {
    NormRect firstRect;
    NormRect lastRect;
    NormRect bestRect;
    uint64_t timeBest = 0;
};

struct PlateReport {
    uint64_t timeBegin = 0;
    uint64_t timeEnd = 0;
    std::optional<int32_t> direction;                  // set by archive detectors only
    std::optional<double> speed;                       // metres per second
    std::map<std::string, PlateHypothesis> hypotheses; // one best reading per text
    std::optional<VehicleAttributes> vehicle;
    std::optional<UnrecognizedVehicle> unrecognized; // only in vehicle-only reports
};

// The engine's output for one track and one call.
struct TrackReport {
    int32_t trackId = 0;
    std::optional<TargetInfo> target;
    std::optional<PlateReport> report;
};

using TrackReports = std::vector<TrackReport>;

// The reports of one frame or flush, and the frame time they belong to.
struct FrameReports {
    TrackReports reports;
    uint64_t label = 0;
};

} // namespace LprVimora
