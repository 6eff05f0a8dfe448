#pragma once

#include <optional>

#include "VimoraNumbers/Enums.h"

namespace VimoraNumbers::Internal {

struct PlateDimensions {
    double width = 0;  // metres
    double height = 0; // metres
};

// The physical size of a plate of that country and design; none where it is not known well enough
// to measure by (designs that vary, countries not listed).
std::optional<PlateDimensions> PhysicalPlateSize(PlateCountry country, RussianNumberType type, bool doubleLine);

} // namespace VimoraNumbers::Internal
