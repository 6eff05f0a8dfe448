/*
 * Holds the translation tables between SDK enumerations and the host's numbers and names, with a
 * few helpers that read them. Each table is a function-local static, so it is built once, on the
 * first call, and later calls return a reference to the same map. The tables report nothing about
 * a value they lack; the caller decides what an absent key means. Plate state and colour are the
 * exception to the table scheme: they are taken from the track through the SDK's own text
 * functions.
 */
#include "Pipeline/ValueMaps.h"

#include <array>

namespace LprVimora::ValueMaps {

namespace {

using VimoraNumbers::PlateCountry;

// The position is the SDK's numeric country value, so the order must follow PlateCountry: index 0
// is UAE and index 8 is Brazil. Too many names fail to compile, but too few leave null pointers at
// the end, which Countries() would turn into strings with undefined behaviour. FindPlateCountries
// matches these same texts, so rewording one also changes which configured name selects that
// country.
constexpr std::array<const char*, VimoraNumbers::PlateCountryCount> kCountryNames = {
    "UAE",          "Armenia",   "Argentina",   "Austria",     "Azerbaijan", "Belgium",  "Bulgaria",   "Brunei",
    "Brazil",       "Belarus",   "Belize",      "Ivory Coast", "Chile",      "China",    "Colombia",   "Cyprus",
    "Czechia",      "Germany",   "Denmark",     "Estonia",     "Egypt",      "Spain",    "Finland",    "France",
    "Georgia",      "Greece",    "Croatia",     "Hungary",     "Indonesia",  "Ireland",  "Italy",      "Kyrgyzstan",
    "Kazakhstan",   "Sri Lanka", "Lithuania",   "Luxembourg",  "Latvia",     "Moldova",  "Myanmar",    "Malta",
    "Mexico",       "Malaysia",  "Netherlands", "New Zealand", "Panama",     "Peru",     "Poland",     "Portugal",
    "Paraguay",     "Romania",   "Serbia",      "Russia",      "Sweden",     "Slovenia", "Slovakia",   "Tajikistan",
    "Turkmenistan", "Tunisia",   "Turkey",      "Ukraine",     "USA",        "Uruguay",  "Uzbekistan", "Venezuela",
    "Vietnam",      "Other",     "Not number"};

} // namespace

const std::map<PlateCountry, std::string>& Countries()
{
    static const auto table = [] {
        std::map<PlateCountry, std::string> map;
        // The index is cast straight to the enumeration, which holds only while the SDK's values
        // run from 0 without gaps.
        for (size_t i = 0; i < kCountryNames.size(); ++i)
            map.emplace(static_cast<PlateCountry>(i), kCountryNames[i]);
        return map;
    }();
    return table;
}

// Several SDK types share one host value, so the table can't be read backwards: Private and
// PrivateSquare both give 36, Transit and TransitExport both give 50. A repeated key in the list
// would be ignored silently, with the first entry kept.
const std::map<VimoraNumbers::RussianNumberType, HostValue>& PlateTypes()
{
    using T = VimoraNumbers::RussianNumberType;
    static const std::map<T, HostValue> table = {
        {T::Unknown, {59, "UnknownPlateType"}},
        {T::Private, {36, "PrivateVehicle"}},
        {T::PrivateSquare, {36, "PrivateVehicle"}},
        {T::Taxi, {48, "Taxi"}},
        {T::Trailer, {55, "TrailerSemitrailer"}},
        {T::WorkVehicle, {61, "WorkVehicle"}},
        {T::Motorcycle, {35, "PrivateMotorcycle"}},
        {T::Snowmobile, {44, "SnowmobileAllTerrainVehicle"}},
        {T::Moped, {31, "Moped"}},
        {T::Military, {27, "Military"}},
        {T::MilitaryTrailer, {29, "MilitaryTrailerSemitrailer"}},
        {T::MilitaryWorkVehicle, {30, "MilitaryWorkVehicle"}},
        {T::MilitaryMotorcycle, {28, "MilitaryMotorcycle"}},
        {T::DiplomaticHead, {12, "DiplomaticHeadsCar"}},
        {T::Diplomatic, {11, "Diplomatic"}},
        {T::DiplomaticMotorcycle, {13, "DiplomaticMotorcycle"}},
        {T::Transit, {50, "Temporary"}},
        {T::TransitMotorcycle, {52, "TemporaryMotorcycle"}},
        {T::TransitMilitary, {51, "TemporaryMilitary"}},
        {T::TransitWorkVehicle, {53, "TemporaryWorkVehicle"}},
        {T::TransitExport, {50, "Temporary"}},
        {T::Police, {32, "Police"}},
        {T::PoliceTrailer, {34, "PoliceTrailerSemitrailer"}},
        {T::PoliceMotorcycle, {33, "PoliceMotorcycle"}},
        {T::Historical, {6, "ClassicalHistorical"}},
        {T::HistoricalSquare, {6, "ClassicalHistorical"}},
        {T::HistoricalMotorcycle, {7, "ClassicalMotorcycle"}},
        {T::Sports, {45, "SportsCarTruck"}},
        {T::SportsSquare, {45, "SportsCarTruck"}},
        {T::SportsMotorcycle, {46, "SportsMotocycle"}},
    };
    return table;
}

// Other is listed with the same value as Unknown, so it translates to class 0 without the log
// message that an absent type causes in ValueNames.
const std::map<VimoraNumbers::VehicleType, HostValue>& VehicleTypes()
{
    using T = VimoraNumbers::VehicleType;
    static const std::map<T, HostValue> table = {
        {T::Unknown, {0, "VehicleClassUnknown"}},
        {T::Car, {1, "Car"}},
        {T::Truck, {2, "Truck"}},
        {T::Bus, {3, "Bus"}},
        {T::LightCommercial, {5, "LightCommercialVehicle"}},
        {T::Motorcycle, {4, "Motorcycle"}},
        {T::Trolleybus, {6, "Trolleybus"}},
        {T::Tram, {7, "Tram"}},
        {T::Van, {8, "VanVehicle"}},
        {T::SUV, {10, "SUV"}},
        {T::Sedan, {17, "Sedan"}},
        {T::Other, {0, "VehicleClassUnknown"}},
    };
    return table;
}

// Unknown and Off both read as 0, so the host number alone can't tell them apart.
const std::map<VimoraNumbers::HeadlightStatusV2, int32_t>& HeadlightStatuses()
{
    using S = VimoraNumbers::HeadlightStatusV2;
    static const std::map<S, int32_t> table = {{S::Off, 0}, {S::On, 1}, {S::HighBeam, 2}, {S::Unknown, 0}};
    return table;
}

// These numbers agree with the Direction enumeration in PropertyEnums.h, where 0 is Undecided.
const std::map<VimoraNumbers::VehicleDirection, int32_t>& Directions()
{
    using D = VimoraNumbers::VehicleDirection;
    static const std::map<D, int32_t> table = {{D::Unknown, 0}, {D::Incoming, 1}, {D::Outgoing, 2}};
    return table;
}

const std::map<int32_t, std::string>& DeviceTypes()
{
    using Device = VimoraCommon::DeviceInfo;
    static const std::map<int32_t, std::string> table = {
        {Device::NvidiaGPU, "NvidiaGPU"}, {Device::IntelGPU, "IntelGPU"}, {Device::CPU, "CPU"}};
    return table;
}

std::vector<PlateCountry> FindPlateCountries(const CountrySet& names)
{
    // Walking the table rather than the set fixes the result's order: "Russia" and "Armenia" come
    // out as Armenia, then Russia. A configured name that the table lacks is passed over without
    // notice, and an empty set gives an empty list.
    std::vector<PlateCountry> countries;
    for (const auto& [country, name] : Countries())
        if (names.count(name) != 0)
            countries.push_back(country);
    return countries;
}

std::string DeviceTypeName(int32_t deviceType)
{
    const auto& table = DeviceTypes();
    const auto found = table.find(deviceType);
    return found == table.end() ? std::to_string(deviceType) : found->second;
}

std::string PlateStateOf(const VimoraNumbers::PlateTrackBase& track)
{
    // The country is checked first because each type field is read only for its own country.
    if (track.plateCountry == PlateCountry::Belize)
        return VimoraNumbers::BelizeNumberType::regionToString(track.plateTypeBZ);
    if (track.plateCountry == PlateCountry::UAE)
        return VimoraNumbers::UAENumberType::emirateToString(track.plateTypeUAE.emirate);
    return {};
}

std::string PlateColorOf(const VimoraNumbers::PlateTrackBase& track)
{
    // Only UAE plates have a colour text here; a Belize track has a state but gets an empty
    // colour.
    if (track.plateCountry == PlateCountry::UAE)
        return VimoraNumbers::UAENumberType::plateColorToString(track.plateTypeUAE.color);
    return {};
}

} // namespace LprVimora::ValueMaps
