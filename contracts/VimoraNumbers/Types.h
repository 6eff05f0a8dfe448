#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VimoraNumbers/Enums.h"

#define VIMORA_NUMBERS_API __attribute__((visibility("default")))

namespace VimoraNumbers {

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

struct PointF {
    float x = 0;
    float y = 0;
};

struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

using Polyline = std::vector<Point>;

// A view of one picture; the SDK never copies or owns the pixels.
struct VIMORA_NUMBERS_API Frame {
    Frame(const uint8_t* data, int32_t width, int32_t height, int32_t step, FrameDevice device, FrameColor color,
          uint64_t frameLabel, uint64_t timestampMicrosecond);

    const uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t step = 0;
    FrameDevice device = FrameDevice::Host;
    FrameColor color = FrameColor::Native;
    uint64_t frameLabel = 0;
    uint64_t timestampMicrosecond = 0;
};

// One reading of a plate on one frame.
struct PlateResult {
    std::string text;
    float reliability = 0;
    Rect rect;
    std::vector<Point> points; // corners: top-left, top-right, bottom-right, bottom-left
    uint64_t frameLabel = 0;
    uint64_t timestampMicrosecond = 0;
};

namespace UAENumberType {
enum class Emirate : int32_t { Unknown = 0, AbuDhabi, Dubai, Sharjah, Ajman, UmmAlQuwain, RasAlKhaimah, Fujairah };
enum class PlateColor : int32_t { Unknown = 0, White, Red, Green, Blue, Yellow, Black, Orange };
struct Type {
    Emirate emirate = Emirate::Unknown;
    PlateColor color = PlateColor::Unknown;
};
VIMORA_NUMBERS_API std::string emirateToString(Emirate emirate);
VIMORA_NUMBERS_API std::string plateColorToString(PlateColor color);
} // namespace UAENumberType

namespace BelizeNumberType {
enum class Region : int32_t { Unknown = 0, Belize, Cayo, Corozal, OrangeWalk, StannCreek, Toledo };
VIMORA_NUMBERS_API std::string regionToString(Region region);
} // namespace BelizeNumberType

// Fields shared by finished and live plate tracks.
struct PlateTrackBase {
    int32_t trackId = 0;
    std::vector<PlateResult> plates; // oldest first
    float reliability = 0;
    PlateCountry plateCountry = PlateCountry::Other;
    RussianNumberType plateType = RussianNumberType::Unknown;
    UAENumberType::Type plateTypeUAE;
    BelizeNumberType::Region plateTypeBZ = BelizeNumberType::Region::Unknown;
    bool doubleLine = false;
};

// A track the SDK has finished.
struct TrackResult : PlateTrackBase {
    VehicleDirection vehicleDirection = VehicleDirection::Unknown;
};

// A track still in view.
struct UnfinalizedTrack : PlateTrackBase {
    std::string fullText;
};

struct Vehicle {
    Rect rect;
    uint64_t frameLabel = 0;
    uint64_t timestampMicrosecond = 0;
};

struct VehicleTrack {
    int32_t trackVehicleId = 0;
    std::vector<Vehicle> vehicles; // oldest first
    Vehicle bestVehicle;
    bool hasTrackLicensePlate = false;
};

struct BrandModel {
    std::string brand;
    std::string model;
    VehicleType type = VehicleType::Unknown;
    float confidence = 0;
};

// How the vehicle detector treats its regions of interest.
struct RoiStrategy {
    int32_t mode = 0;
    float minOverlap = 0;
    float minVisibleShare = 0;
    int32_t reserved[5] = {};
};

// Observations that speed estimation leaves out.
struct SpeedEstimateExcludeRules {
    bool enabled = false;
    float minMovementPixels = 0;
    int32_t maxSpeedMetersPerSecond = 0;
    int64_t maxDurationMs = 0;
};

} // namespace VimoraNumbers
