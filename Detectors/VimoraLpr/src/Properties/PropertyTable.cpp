/*
 * Declares the detector's properties in one constant table: name, identifier, value type, what a
 * change affects, default, accepted values and a short description. Callers list the table or find
 * a row by name, then use that row to turn a text into its enumeration number or to describe what
 * it accepts. The remaining functions give readable names to types and scopes. Nothing here stores
 * a property's current value or applies a change.
 */
#include "Properties/PropertyTable.h"

#include <algorithm>
#include <array>

namespace LprVimora {

namespace {

// Storing the enumeration as a plain number lets choices of different enumerations share one type,
// so whoever reads the number back must know which enumeration the property uses.
template <class Enum> constexpr PropertyChoice Choice(std::string_view text, Enum value)
{
    return {text, static_cast<int32_t>(value)};
}

// The texts are the hosts' own, misspellings included.
constexpr std::array kDirectionAlgorithms = {Choice("ByCooridnates", DirectionAlgorithm::ByCoordinates),
                                             Choice("ByScaleChange", DirectionAlgorithm::ByScaleChange)};
// The first choice is also the default, because the table takes front().text for it; reordering
// this list would change the default direction filter. The same holds for the other choice lists.
constexpr std::array kDirections = {Choice("Both", Direction::Undecided), Choice("Incoming", Direction::Incoming),
                                    Choice("Outgoing", Direction::Outgoing)};
// The numbers are those of SpeedCalculation, not SpeedUnit: "Kmph" gives 1 here, while
// SpeedUnit::Kmph is 0.
constexpr std::array kSpeedCalculations = {Choice("Off", SpeedCalculation::Off), Choice("Kmph", SpeedCalculation::Kmph),
                                           Choice("Mph", SpeedCalculation::Mph)};
// The texts differ from the enumerator names in spelling, and the text is what gets compared, so
// correcting it would stop existing values from matching.
constexpr std::array kBrandModelNetworks = {
    Choice("MediumAccuracyHighPerfomance", BrandModelNetwork::MediumAccuracyHighPerformance),
    Choice("HighAccuracyMediumPerfomance", BrandModelNetwork::HighAccuracyMediumPerformance)};

using Id = PropertyId;
using Type = PropertyType;
using Scope = PropertyScope;
// Marks a row without a default value, as used by the ignored properties and the polygon lists.
constexpr std::monostate kUnset{};

// Fields go by position: name, identifier, type, scope, default, accepted values, effect, then the
// optional choices. The default is written in the C++ type that suits the row, such as int32_t{50}
// for Int, 0.0 for Double or a string_view for Text, so keep the explicit types when editing. Bool
// rows and rows with choices leave the accepted text empty because AcceptedValues builds it. The
// five country slots share one identifier, so only the name tells them apart. The array takes its
// size from the rows, so a new row needs no count changed.
const std::array kTable = {
    PropertyDeclaration{"enableVehicleRecognition",
                        Id::EnableVehicleRecognition,
                        Type::Bool,
                        Scope::VehicleRecognizer,
                        false,
                        {},
                        "vehicle detection; type, colour, brand, model and headlights in events"},
    PropertyDeclaration{"enableUnrecognizedPlates",
                        Id::EnableUnrecognizedPlates,
                        Type::Bool,
                        Scope::VehicleDetector,
                        false,
                        {},
                        "\"plateUnrecognized\" events for vehicles without a readable plate"},
    PropertyDeclaration{"TargetLifeEvent",
                        Id::TargetLifeEvent,
                        Type::Bool,
                        Scope::Events,
                        false,
                        {},
                        "target life events beside the target lists"},
    PropertyDeclaration{"minPlateAR", Id::MinPlateAR, Type::Int, Scope::NextFrame, int32_t{50}, "percent",
                        "minimum reading reliability of a reported plate"},
    PropertyDeclaration{"forceReportTimeout", Id::ForceReportTimeout, Type::Int, Scope::NextFrame, int32_t{0},
                        "seconds, 0 = never", "forced report of long tracks"},
    PropertyDeclaration{"numOfThreads", Id::NumOfThreads, Type::Int, Scope::Nothing, kUnset, "any (ignored)", "none"},
    PropertyDeclaration{"FrameScale", Id::FrameScale, Type::Int, Scope::Nothing, kUnset, "any (ignored)", "none"},
    PropertyDeclaration{"DetectionsHistoryLength", Id::DetectionsHistoryLength, Type::Int, Scope::Events, int32_t{0},
                        "seconds, 0 = off", "drops a repeated plate text reported within this window"},
    PropertyDeclaration{"VehicleDetectionPeriod", Id::VehicleDetectionPeriod, Type::Int, Scope::NextFrame, int32_t{750},
                        "milliseconds", "interval of vehicle detection"},
    PropertyDeclaration{"minVehicleQuality", Id::MinVehicleQuality, Type::Int, Scope::NextFrame, int32_t{30}, "percent",
                        "minimum vehicle detection quality"},
    PropertyDeclaration{"SpeedCalcCalibAreaWidth", Id::SpeedCalcCalibAreaWidth, Type::Double, Scope::Speed, 0.0,
                        "metres", "width of the speed calibration area"},
    PropertyDeclaration{"SpeedCalcCalibAreaHeight", Id::SpeedCalcCalibAreaHeight, Type::Double, Scope::Speed, 0.0,
                        "metres", "length of the speed calibration area"},
    PropertyDeclaration{"GdprPolicy", Id::GdprPolicy, Type::Text, Scope::Events, std::string_view{},
                        "a plate text mask", "masks plate text in events"},
    PropertyDeclaration{"countries", Id::Countries, Type::Text, Scope::Engine, std::string_view{"Not used"},
                        "\"Not used\" or country names separated by \";\"", "countries recognised; a list locks it"},
    PropertyDeclaration{"country_1", Id::CountrySlot, Type::Text, Scope::Engine, std::string_view{}, "a country name",
                        "country slot 1"},
    PropertyDeclaration{"country_2", Id::CountrySlot, Type::Text, Scope::Engine, std::string_view{}, "a country name",
                        "country slot 2"},
    PropertyDeclaration{"country_3", Id::CountrySlot, Type::Text, Scope::Engine, std::string_view{}, "a country name",
                        "country slot 3"},
    PropertyDeclaration{"country_4", Id::CountrySlot, Type::Text, Scope::Engine, std::string_view{}, "a country name",
                        "country slot 4"},
    PropertyDeclaration{"country_5", Id::CountrySlot, Type::Text, Scope::Engine, std::string_view{}, "a country name",
                        "country slot 5"},
    PropertyDeclaration{"mode", Id::Mode, Type::Text, Scope::Engine, std::string_view{"CPU"},
                        "\"CPU\", \"GPU0\"...\"GPU9\"", "device of the recognition engines"},
    PropertyDeclaration{"brandModelNeuralType",
                        Id::BrandModelNeuralType,
                        Type::Text,
                        Scope::Engine,
                        kBrandModelNetworks.front().text,
                        {},
                        "vehicle brand/model network",
                        kBrandModelNetworks},
    PropertyDeclaration{"directionDetectionAlg",
                        Id::DirectionDetectionAlg,
                        Type::Text,
                        Scope::Events,
                        kDirectionAlgorithms.front().text,
                        {},
                        "how plate direction is estimated",
                        kDirectionAlgorithms},
    PropertyDeclaration{"directionOfMovement",
                        Id::DirectionOfMovement,
                        Type::Text,
                        Scope::Events,
                        kDirections.front().text,
                        {},
                        "which directions are reported",
                        kDirections},
    PropertyDeclaration{"SpeedCalculation",
                        Id::SpeedCalculation,
                        Type::Text,
                        Scope::Speed,
                        kSpeedCalculations.front().text,
                        {},
                        "speed in events and its unit",
                        kSpeedCalculations},
    PropertyDeclaration{"cropPolyline", Id::CropPolyline, Type::Polylines, Scope::PlateDetector, kUnset,
                        "list of polygons of normalised [x, y] points", "regions where plates are recognised"},
    PropertyDeclaration{"SpeedCalcCalibArea", Id::SpeedCalcCalibArea, Type::Polylines, Scope::Speed, kUnset,
                        "one polygon of normalised [x, y] points", "speed calibration area (first polygon)"},
};

} // namespace

// The view covers the constant table itself, in declaration order, so nothing is copied and it
// stays usable while the program runs.
std::span<const PropertyDeclaration> PropertyTable()
{
    return kTable;
}

// Names are compared exactly, including case: "mode" is found and "Mode" is not. The result points
// into the table, so callers must not free it, and must check for null when the name may be
// unknown. If two rows had the same name, the first would be returned.
const PropertyDeclaration* FindProperty(std::string_view name)
{
    const auto found = std::find_if(kTable.begin(), kTable.end(),
                                    [name](const PropertyDeclaration& property) { return property.name == name; });
    return found == kTable.end() ? nullptr : &*found;
}

std::optional<int32_t> FindChoice(const PropertyDeclaration& property, std::string_view text)
{
    // The match is exact, so the host's spelling is required: "ByCooridnates" gives 0, while
    // "ByCoordinates" gives no value. A property without choices skips the loop and always gives
    // no value.
    for (const PropertyChoice& choice : property.choices)
        if (choice.text == text)
            return choice.value;
    // An empty optional is needed because 0 is a valid choice, such as "Off" or "Both"; callers
    // must test for presence, not for a nonzero number.
    return std::nullopt;
}

std::string_view TypeName(PropertyType type)
{
    // There is no default case, so a compiler that checks switches over enumerations can point out
    // a type added without a name.
    switch (type) {
    case PropertyType::Bool:
        return "bool";
    case PropertyType::Int:
        return "int";
    case PropertyType::Double:
        return "double";
    case PropertyType::Text:
        return "text";
    case PropertyType::Polylines:
        return "polylines";
    }
    // Reached only by a value without a case above, so the function still returns a printable
    // text.
    return "?";
}

std::string_view ScopeName(PropertyScope scope)
{
    // The texts tell the reader when a change takes effect or what it causes to be rebuilt, so
    // they are worded as results rather than as the enumerators' names.
    switch (scope) {
    case PropertyScope::Nothing:
        return "nothing";
    case PropertyScope::NextFrame:
        return "next frame";
    case PropertyScope::Events:
        return "next event";
    case PropertyScope::PlateDetector:
        return "plate detector rebuilt";
    case PropertyScope::Engine:
        return "engines rebuilt";
    case PropertyScope::VehicleRecognizer:
        return "vehicle recognizer rebuilt";
    case PropertyScope::VehicleDetector:
        return "vehicle detector rebuilt";
    case PropertyScope::Speed:
        return "speed set up again";
    }
    // As in TypeName, a value without a case still gives a printable text.
    return "?";
}

std::string AcceptedValues(const PropertyDeclaration& property)
{
    // Bool comes first because its rows carry neither choices nor accepted text, and would
    // otherwise give an empty answer.
    if (property.type == PropertyType::Bool)
        return "true, false";
    // Without choices, the row's own wording is returned, for example "percent" for minPlateAR.
    if (property.choices.empty())
        return std::string(property.accepted);
    std::string text;
    for (const PropertyChoice& choice : property.choices) {
        // The separator goes before each choice except the first. Each choice adds at least its
        // two quotes, so the text is empty only on the first pass. For directionOfMovement the
        // result is "Both", "Incoming", "Outgoing", with the quotes included.
        if (!text.empty())
            text += ", ";
        text += '"';
        text += choice.text;
        text += '"';
    }
    return text;
}

} // namespace LprVimora
