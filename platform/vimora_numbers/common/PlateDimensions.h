#pragma once

#include <optional>
#include <vector>

#include "VimoraNumbers/Enums.h"

namespace VimoraNumbers::Internal {

struct PlateDimensions {
    double width = 0;  // metres
    double height = 0; // metres
};

// The physical size of a plate of that country and design; none where it is not known well enough
// to measure by (designs that vary, countries not listed).
std::optional<PlateDimensions> PhysicalPlateSize(PlateCountry country, RussianNumberType type, bool doubleLine);

// The sizes of the common one-row designs (European and Russian, Mercosur, North American), each of
// its own shape: what a one-row plate read in the wrong country's format most likely is.
const std::vector<PlateDimensions>& OneRowPlateSizes();

} // namespace VimoraNumbers::Internal
