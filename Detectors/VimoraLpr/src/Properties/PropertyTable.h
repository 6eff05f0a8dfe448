#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "Properties/PropertyEnums.h"

namespace LprVimora {

// Every detector property, declared once: the detector applies values by these
// declarations, the reference host lists and types them, the fuzzer draws from them.

enum class PropertyType { Bool, Int, Double, Text, Polylines };

enum class PropertyId {
    EnableVehicleRecognition,
    EnableUnrecognizedPlates,
    TargetLifeEvent,
    MinPlateAR,
    ForceReportTimeout,
    NumOfThreads,
    FrameScale,
    DetectionsHistoryLength,
    VehicleDetectionPeriod,
    MinVehicleQuality,
    SpeedCalcCalibAreaWidth,
    SpeedCalcCalibAreaHeight,
    GdprPolicy,
    Countries,
    CountrySlot,
    Mode,
    BrandModelNeuralType,
    DirectionDetectionAlg,
    DirectionOfMovement,
    SpeedCalculation,
    CropPolyline,
    SpeedCalcCalibArea,
};

// Where a new value takes effect, and so what a change rebuilds.
enum class PropertyScope {
    Nothing,           // accepted and ignored
    NextFrame,         // read as frames come; nothing is rebuilt
    Events,            // event filtering and documents; nothing is rebuilt
    PlateDetector,     // the plate detector starts its tracks anew
    Engine,            // the recognition engines are built anew
    VehicleRecognizer, // vehicle type, colour, brand and model are set up anew
    VehicleDetector,   // the vehicle detector is set up anew
    Speed,             // speed estimation is set up again
};

// One accepted text of a property with a closed set, and the value it stands for.
struct PropertyChoice {
    std::string_view text;
    int32_t value;
};

using PropertyDefault = std::variant<std::monostate, bool, int32_t, double, std::string_view>;

struct PropertyDeclaration {
    std::string_view name;
    PropertyId id;
    PropertyType type;
    PropertyScope scope;
    PropertyDefault defaultValue; // none: unset until the host gives one
    std::string_view accepted;    // for people; derived from the choices where there are some
    std::string_view effect;
    std::span<const PropertyChoice> choices = {}; // empty: any value of the type
};

std::span<const PropertyDeclaration> PropertyTable();

// The declaration of a name, or none for a name the detector does not take.
const PropertyDeclaration* FindProperty(std::string_view name);

// The value a closed-set text stands for; none for a text outside the set.
std::optional<int32_t> FindChoice(const PropertyDeclaration& property, std::string_view text);

std::string_view TypeName(PropertyType type);
std::string_view ScopeName(PropertyScope scope);

// The accepted values as people read them: the choices quoted, or the declared text.
std::string AcceptedValues(const PropertyDeclaration& property);

} // namespace LprVimora
