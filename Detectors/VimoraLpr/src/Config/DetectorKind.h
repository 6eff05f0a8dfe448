/*
 * Names the detector kinds that set frame spacing and KindRules.
 */
#pragma once

#include <cstdint>

namespace LprVimora {

enum class DetectorKind : int32_t { Archive = 0, Live = 1, Parking = 2 };

} // namespace LprVimora
