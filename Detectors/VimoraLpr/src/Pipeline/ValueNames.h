#pragma once

#include <cstdint>
#include <string>

#include "OVN8/Services.h"
#include "Pipeline/ValueMaps.h"
#include "VimoraNumbers/VimoraNumbers.h"

namespace LprVimora {

// SDK values as the host names them; an unknown value is logged and falls back.
class ValueNames {
public:
    explicit ValueNames(OVN8::ILogger* logger) : logger(logger) {}

    std::string GetPlateCountry(VimoraNumbers::PlateCountry country) const;
    HostValue GetPlateType(VimoraNumbers::RussianNumberType type) const;
    HostValue GetVehicleType(VimoraNumbers::VehicleType type) const;
    int32_t GetDirection(VimoraNumbers::VehicleDirection direction) const;
    int32_t GetHeadlightsStatus(VimoraNumbers::HeadlightStatusV2 status) const;
    static std::string GetPlateState(const VimoraNumbers::PlateTrackBase& track);
    static std::string GetPlateColor(const VimoraNumbers::PlateTrackBase& track);

private:
    OVN8::ILogger* logger;
};

} // namespace LprVimora
