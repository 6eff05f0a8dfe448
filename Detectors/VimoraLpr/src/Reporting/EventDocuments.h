#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

#include "Config/DetectorConfig.h"
#include "LpTextMasker.h"
#include "Pipeline/TrackReport.h"
#include "Properties/PropertyEnums.h"

namespace LprVimora {

// The best reading of a report: the first text with the highest quality.
std::map<std::string, PlateHypothesis>::const_iterator BestHypothesis(const PlateReport& report);

// "Json" document of a "plateRecognized" event.
Json::Value PlateRecognizedDocument(const PlateReport& report, const std::string& text,
                                    const PlateHypothesis& hypothesis, Direction direction,
                                    const DetectorConfig& config, const OVN8::Framework::LpTextMasker& masker);

// "Json" document of a "plateUnrecognized" event.
Json::Value PlateUnrecognizedDocument(const PlateReport& report, Direction direction, const DetectorConfig& config);

} // namespace LprVimora
