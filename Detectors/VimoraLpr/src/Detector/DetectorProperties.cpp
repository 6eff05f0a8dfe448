// The detector's property operations: every value goes through its declaration.
#include <string>

#include "Config/PropertyValues.h"
#include "Detector/VimoraLpr.h"

namespace LprVimora {

// The overload the host calls fixes the property type, and SetProperty answers NotHandled when the
// declaration has another type; an integer is not converted for a property declared as Double.
int32_t LprDetector::SetValue(const char* name, bool value)
{
    return SetProperty(name, PropertyType::Bool, value);
}

int32_t LprDetector::SetValue(const char* name, int32_t value)
{
    return SetProperty(name, PropertyType::Int, value);
}

int32_t LprDetector::SetValue(const char* name, double value)
{
    return SetProperty(name, PropertyType::Double, value);
}

int32_t LprDetector::SetValue(const char* name, const char* text)
{
    // Tested before the string view is made, since building one from a null pointer is undefined.
    if (text == nullptr)
        return HostCode(ResultCode::Invalid);
    return SetProperty(name, PropertyType::Text, std::string_view(text));
}

// Finds the declaration, checks the type, then applies the value under the lock. No exception
// passes to the host: whatever is thrown on the way, such as a failed allocation, becomes
// NotAccepted.
int32_t LprDetector::SetProperty(const char* name, PropertyType type, PropertyArgument value)
{
    if (name == nullptr)
        return HostCode(ResultCode::Invalid);
    try {
        const PropertyDeclaration* property = FindProperty(name);
        // This check lets ApplyProperty read the value as its declared type without testing it
        // again.
        if (property == nullptr || property->type != type)
            return HostCode(ResultCode::NotHandled);
        std::lock_guard lock(mutex);
        // Set before the value is applied, so a change is noticed even if applying it throws
        // halfway. For a refused value it costs one comparison of settings at the next processed
        // frame.
        settingsStale = true;
        return HostCode(ApplyProperty(*property, value));
    } catch (...) {
        return HostCode(ResultCode::NotAccepted);
    }
}

// Writes one value to the configuration or to the reporter. The caller must hold the lock and must
// have matched the value's type with the declaration.
ResultCode LprDetector::ApplyProperty(const PropertyDeclaration& property, const PropertyArgument& value)
{
    std::optional<int32_t> choice;
    // Properties with a fixed list of texts are looked up once here, so their cases below can use
    // the choice without testing it.
    if (!property.choices.empty()) {
        choice = FindChoice(property, std::get<std::string_view>(value));
        if (!choice)
            return ResultCode::NotAccepted;
    }
    // Each reader runs only in the case that needs it; reading a type the value does not hold
    // would throw.
    const auto flag = [&value] { return std::get<bool>(value); };
    const auto number = [&value] { return std::get<int32_t>(value); };
    const auto real = [&value] { return std::get<double>(value); };
    const auto text = [&value] { return std::get<std::string_view>(value); };

    switch (property.id) {
    case PropertyId::EnableVehicleRecognition:
        config->SetEnableVehicleRecognition(flag());
        return ResultCode::Accepted;
    case PropertyId::EnableUnrecognizedPlates:
        config->SetEnableUnrecognizedPlates(flag());
        return ResultCode::Accepted;
    case PropertyId::TargetLifeEvent:
        // Goes straight to the reporter and is not part of the component settings, so no part of
        // the engine is set up again.
        reporter.SetTargetLifeEvents(flag());
        return ResultCode::Accepted;
    case PropertyId::MinPlateAR:
        config->SetMinPlateAR(number());
        return ResultCode::Accepted;
    case PropertyId::ForceReportTimeout: {
        // A negative timeout would force every report at once.
        const auto milliseconds = SecondsToMilliseconds(number());
        if (!milliseconds)
            return ResultCode::NotAccepted;
        config->SetForceReportTimeout(*milliseconds);
        return ResultCode::Accepted;
    }
    // Taken without effect, so a host that sets them gets no error.
    case PropertyId::NumOfThreads:
    case PropertyId::FrameScale:
        return ResultCode::Accepted;
    case PropertyId::DetectionsHistoryLength:
        // The reporter judges the length itself, and its refusal is passed on.
        return reporter.SetDetectionsHistoryLength(number()) ? ResultCode::Accepted : ResultCode::NotAccepted;
    case PropertyId::VehicleDetectionPeriod:
        config->SetVehicleDetectionPeriod(number());
        return ResultCode::Accepted;
    case PropertyId::MinVehicleQuality:
        // Percent to fraction: 45 becomes 0.45.
        config->SetMinVehicleQuality(static_cast<float>(static_cast<float>(number()) / 100.0));
        return ResultCode::Accepted;
    case PropertyId::SpeedCalcCalibAreaWidth:
    case PropertyId::SpeedCalcCalibAreaHeight: {
        // Width and height share one check; the property id then decides which of them is written.
        // Zero passes, but speed stays disabled while either size is zero.
        const auto size = CalibrationSize(real());
        if (!size)
            return ResultCode::NotAccepted;
        if (property.id == PropertyId::SpeedCalcCalibAreaWidth)
            config->SetSpeedCalcCalibAreaWidth(*size);
        else
            config->SetSpeedCalcCalibAreaHeight(*size);
        return ResultCode::Accepted;
    }
    case PropertyId::GdprPolicy:
        reporter.SetPlateTextMask(text());
        return ResultCode::Accepted;
    case PropertyId::Countries:
    case PropertyId::CountrySlot:
        UpdateCountries(property, text());
        return ResultCode::Accepted;
    case PropertyId::Mode: {
        const auto mode = ParseMode(std::string(text()));
        if (!mode)
            return ResultCode::NotAccepted;
        config->SetMode(mode->first, mode->second);
        return ResultCode::Accepted;
    }
    case PropertyId::BrandModelNeuralType:
        config->SetBrandModelNeuralType(std::string(text()));
        return ResultCode::Accepted;
    case PropertyId::DirectionDetectionAlg:
        // The cast needs the choice numbers in the declaration to equal the values of the
        // enumeration; the same holds for the two cases below.
        reporter.SetDirectionAlgorithm(static_cast<DirectionAlgorithm>(*choice));
        return ResultCode::Accepted;
    case PropertyId::DirectionOfMovement:
        config->SetDirectionOfMovement(static_cast<Direction>(*choice));
        return ResultCode::Accepted;
    case PropertyId::SpeedCalculation: {
        const auto calculation = static_cast<SpeedCalculation>(*choice);
        config->SetSpeedCalculation(calculation != SpeedCalculation::Off);
        // Off keeps the last unit, as it names none of its own.
        if (calculation != SpeedCalculation::Off)
            config->SetSpeedUnits(calculation == SpeedCalculation::Mph ? SpeedUnit::Mph : SpeedUnit::Kmph);
        return ResultCode::Accepted;
    }
    case PropertyId::CropPolyline:
    case PropertyId::SpeedCalcCalibArea:
        break; // visual elements: SetVisualElement
    }
    return ResultCode::NotHandled;
}

// Builds the country set either from the one list or from the five slots. Once a list other than
// the default has been set, later country values are still answered as accepted but change
// nothing.
void LprDetector::UpdateCountries(const PropertyDeclaration& property, std::string_view value)
{
    if (countriesLocked)
        return;
    CountrySet countries;
    if (property.id == PropertyId::Countries) {
        // The default, "Not used", leaves the list open.
        if (value != std::get<std::string_view>(property.defaultValue)) {
            // Locked before the split, so slot values that arrive later cannot replace the list.
            countriesLocked = true;
            countries = SplitCountries(std::string(value));
        }
    } else {
        // The slot is remembered and the set is made anew from all slots, so changing one country
        // also removes its old name. The same country in two slots counts once.
        countrySlots[CountrySlot(std::string(property.name)).value()] = std::string(value);
        countries.insert(countrySlots.begin(), countrySlots.end());
    }
    // Also works out the region flag again; the default list text arrives here as an empty set.
    config->SetCountries(countries);
}

} // namespace LprVimora
