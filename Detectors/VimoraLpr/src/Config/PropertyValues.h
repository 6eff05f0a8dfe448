#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Config/DetectorConfig.h"

namespace LprVimora {

// "CPU", or "GPU" followed by the decimal GPU number ("GPU0") or by a separator and a
// text that ends in the number ("GPU 1", "GPU:0"); (device type, index).
std::optional<std::pair<int32_t, int32_t>> ParseMode(const std::string& value);

// A calibration area size as the float it is kept in; none when it is not finite.
std::optional<float> CalibrationSize(double value);

// Whether every coordinate is a finite number.
bool AllFinite(const std::vector<OVN8::Point2d>& points);

// A "countries" list: pieces between ";" as they stand, empty ones included.
CountrySet SplitCountries(const std::string& value);

// Slot 0..4 of "country_1".."country_5"; none for any other name.
std::optional<size_t> CountrySlot(const std::string& name);
bool HasCountryPrefix(const std::string& name);

// A host duration in seconds as milliseconds; none for a negative value, and
// durations too long for 32 bits saturate.
std::optional<int32_t> SecondsToMilliseconds(int32_t seconds);

} // namespace LprVimora
