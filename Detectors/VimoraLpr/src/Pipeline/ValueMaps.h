#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Config/DetectorConfig.h"
#include "VimoraNumbers/VimoraNumbers.h"

namespace LprVimora {

// A host enumeration value with its name.
using HostValue = std::pair<int32_t, std::string>;

// Fixed translations from SDK values to host values, built on first use and only read
// afterwards. Lookups with logging and fallbacks are members of VimoraEngine.
namespace ValueMaps {

const std::map<VimoraNumbers::PlateCountry, std::string>& Countries();
const std::map<VimoraNumbers::RussianNumberType, HostValue>& PlateTypes();
const std::map<VimoraNumbers::VehicleType, HostValue>& VehicleTypes();
const std::map<VimoraNumbers::HeadlightStatusV2, int32_t>& HeadlightStatuses();
const std::map<VimoraNumbers::VehicleDirection, int32_t>& Directions();
const std::map<int32_t, std::string>& DeviceTypes();

// SDK countries whose host names are in the set, in the SDK's value order.
std::vector<VimoraNumbers::PlateCountry> FindPlateCountries(const CountrySet& names);

// Name of a device type; unknown types read as their number, so keys stay distinct.
std::string DeviceTypeName(int32_t deviceType);

// State (region or emirate) and plate colour texts of a track; empty for countries without them.
std::string PlateStateOf(const VimoraNumbers::PlateTrackBase& track);
std::string PlateColorOf(const VimoraNumbers::PlateTrackBase& track);

} // namespace ValueMaps

} // namespace LprVimora
