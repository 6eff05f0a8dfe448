/*
 * Turns raw host values into the form the configuration keeps and answers with an empty optional
 * where a value cannot be used, so the caller can refuse it before anything is stored. The
 * functions keep no state.
 */
#include "Config/PropertyValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

namespace LprVimora {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

std::optional<std::pair<int32_t, int32_t>> ParseMode(const std::string& value)
{
    if (value == "CPU")
        return std::make_pair(int32_t{VimoraCommon::DeviceInfo::CPU}, int32_t{0});
    // A bare "GPU" is refused too, which also guarantees that a character follows the prefix.
    if (value.size() <= 3 || value.compare(0, 3, "GPU") != 0)
        return std::nullopt;
    const char* last = value.data() + value.size();
    const char* digits = value.data() + 3;
    if (IsDigit(*digits)) {
        if (!std::all_of(digits, last, IsDigit))
            return std::nullopt;
    } else {
        // "GPU 1", "GPU-1", "GPU:0": the number is the digits that end the value.
        if (IsLetter(*digits))
            return std::nullopt;
        // Walks back from the end over the digits, and base() gives the first of them: "GPU:12"
        // yields "12". A value that does not end in a digit leaves nothing.
        digits = std::find_if_not(std::make_reverse_iterator(last), std::make_reverse_iterator(digits), IsDigit).base();
        if (digits == last)
            return std::nullopt;
    }
    int32_t index = 0;
    const auto [end, error] = std::from_chars(digits, last, index);
    // A number too large for 32 bits is reported as an error here and refused.
    if (error != std::errc() || end != last)
        return std::nullopt;
    return std::make_pair(int32_t{VimoraCommon::DeviceInfo::NvidiaGPU}, index);
}

std::optional<float> CalibrationSize(double value)
{
    // Checked before the cast, because converting a double outside the float range is undefined.
    if (!std::isfinite(value) || std::abs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(value);
}

bool AllFinite(const std::vector<OVN8::Point2d>& points)
{
    return std::all_of(points.begin(), points.end(),
                       [](const OVN8::Point2d& point) { return std::isfinite(point.x) && std::isfinite(point.y); });
}

CountrySet SplitCountries(const std::string& value)
{
    std::vector<std::string> pieces;
    // Neighbouring separators are not merged, so "A;;B" gives "A", an empty piece and "B"; the set
    // then drops duplicates.
    boost::algorithm::split(pieces, value, boost::algorithm::is_any_of(";"));
    return CountrySet(pieces.begin(), pieces.end());
}

bool HasCountryPrefix(const std::string& name)
{
    return name.compare(0, 8, "country_") == 0;
}

std::optional<size_t> CountrySlot(const std::string& name)
{
    // The length is tested first, so reading the ninth character is valid; "country_3" gives slot
    // 2.
    if (name.size() != 9 || !HasCountryPrefix(name) || name[8] < '1' || name[8] > '5')
        return std::nullopt;
    return static_cast<size_t>(name[8] - '1');
}

std::optional<int32_t> SecondsToMilliseconds(int32_t seconds)
{
    if (seconds < 0)
        return std::nullopt;
    // Multiplied in 64 bits: 3000000 seconds would be 3000000000 ms, which does not fit and
    // becomes 2147483647.
    const int64_t milliseconds = int64_t{seconds} * 1000;
    return static_cast<int32_t>(std::min<int64_t>(milliseconds, std::numeric_limits<int32_t>::max()));
}

} // namespace LprVimora
