/*
 * Turns the text and numbers of property values into ready-to-use forms: a device with its index,
 * a set of countries, a zero-based slot and a time span in milliseconds. The functions share no
 * state, and those that can refuse a value return nullopt instead of throwing, so the caller
 * decides what a refusal means.
 */
#include "PropertyValues.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

namespace LprVimora {

std::optional<std::pair<int32_t, int32_t>> ParseMode(const std::string& value)
{
    if (value == "CPU")
        return std::make_pair(int32_t{VimoraCommon::DeviceInfo::CPU}, int32_t{0});
    if (value.size() <= 3 || value.compare(0, 3, "GPU") != 0)
        return std::nullopt;
    const char* first = value.data() + 3;
    const char* last = value.data() + value.size();
    // from_chars accepts a minus sign, so "GPU-1" has to be stopped here.
    if (!std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int32_t index = 0;
    const auto [end, error] = std::from_chars(first, last, index);
    // An index beyond int32_t, such as "GPU2147483648", is refused here rather than wrapped.
    if (error != std::errc() || end != last)
        return std::nullopt;
    return std::make_pair(int32_t{VimoraCommon::DeviceInfo::NvidiaGPU}, index);
}

CountrySet SplitCountries(const std::string& value)
{
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, value, boost::algorithm::is_any_of(";"));
    // Adjacent separators are not merged: "A;;B" also yields an empty piece.
    return CountrySet(pieces.begin(), pieces.end());
}

bool HasCountryPrefix(const std::string& name)
{
    return name.compare(0, 8, "country_") == 0;
}

std::optional<size_t> CountrySlot(const std::string& name)
{
    if (name.size() != 9 || !HasCountryPrefix(name) || name[8] < '1' || name[8] > '5')
        return std::nullopt;
    return static_cast<size_t>(name[8] - '1');
}

std::optional<int32_t> SecondsToMilliseconds(int32_t seconds)
{
    if (seconds < 0)
        return std::nullopt;
    // The product needs 64 bits: 2147484 seconds would overflow int32_t and is capped at
    // 2147483647.
    const int64_t milliseconds = int64_t{seconds} * 1000;
    return static_cast<int32_t>(std::min<int64_t>(milliseconds, std::numeric_limits<int32_t>::max()));
}

} // namespace LprVimora
