#pragma once

#include <vector>

#include "VimoraNumbers/VimoraNumbers.h"

namespace VimoraNumbers::Internal {

// Everything the readers need is generated in memory at start-up; an "inference
// engine" here only carries the settings the detectors are built with.
class CpuEngine : public IInferenceEngine {
public:
    enum class Kind { Plates, Vehicles, VehicleRecognizer };

    CpuEngine(Kind kind, std::vector<PlateCountry> countries) : kind(kind), countries(std::move(countries)) {}
    void warmUp() override;

    const Kind kind;
    const std::vector<PlateCountry> countries;
};

} // namespace VimoraNumbers::Internal
