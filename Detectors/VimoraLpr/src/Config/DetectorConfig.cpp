/*
 * Derives the few settings that are not stored exactly as given: the frame interval from the
 * detector kind, the region flag from the countries, and whether speed can be measured at all.
 */
#include "Config/DetectorConfig.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace LprVimora {

namespace {

constexpr int32_t kParkingFrameInterval = 150;

constexpr std::array<std::string_view, 10> kCisCountries = {"Armenia",    "Azerbaijan", "Belarus", "Kyrgyzstan",
                                                            "Kazakhstan", "Moldova",    "Russia",  "Turkmenistan",
                                                            "Tajikistan", "Uzbekistan"};

} // namespace

DetectorConfig::DetectorConfig(DetectorKind detectorKind)
    : kind(detectorKind), minFrameInterval(detectorKind == DetectorKind::Parking ? kParkingFrameInterval : 0)
{
}

void DetectorConfig::SetForceReportTimeout(int32_t milliseconds)
{
    // Zero switches forcing off by becoming the largest timeout; 5000 stays 5000.
    forceReportTimeout = milliseconds == 0 ? NoForcedReport : milliseconds;
}

bool DetectorConfig::speedEnabled() const noexcept
{
    return speedCalculation && !speedCalcCalibArea.empty() && speedCalcCalibAreaWidth != 0 &&
           speedCalcCalibAreaHeight != 0;
}

void DetectorConfig::SetCountries(const CountrySet& newCountries)
{
    countries = newCountries;
    const bool anyCis = std::any_of(countries.begin(), countries.end(), [](const std::string& country) {
        return std::find(kCisCountries.begin(), kCisCountries.end(), country) != kCisCountries.end();
    });
    // One listed country is enough: Russia with Germany gives 0, while Germany alone or an empty
    // set gives 1. Names must match exactly, letter case included.
    nonCisRegion = anyCis ? 0 : 1;
}

} // namespace LprVimora
