#pragma once

#include <memory>
#include <vector>

#include "Networks/NetworkModels.h"
#include "VimoraNumbers/VimoraNumbers.h"

namespace VimoraNumbers::Internal {

// The settings a detector is built with and, for plates, the networks read from the
// networks folder once; the detectors built on it share them read-only.
class CpuEngine : public IInferenceEngine {
public:
    enum class Kind { Plates, Vehicles, VehicleRecognizer };

    CpuEngine(Kind kind, std::vector<PlateCountry> countries, std::shared_ptr<const PlateNetworks> networks = nullptr)
        : kind(kind), countries(std::move(countries)), networks(std::move(networks))
    {
    }
    void warmUp() override;

    const Kind kind;
    const std::vector<PlateCountry> countries;
    const std::shared_ptr<const PlateNetworks> networks;
};

} // namespace VimoraNumbers::Internal
