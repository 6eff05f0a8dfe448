#pragma once

#include <cstdint>

namespace LprVimora {

// A plate's way through the picture; as a filter, Undecided lets both ways through.
// The numbers are those of the events' "Direction".
enum class Direction : int32_t { Undecided = 0, Incoming = 1, Outgoing = 2 };

enum class DirectionAlgorithm : int32_t { ByCoordinates = 0, ByScaleChange = 1 };

enum class SpeedCalculation : int32_t { Off = 0, Kmph = 1, Mph = 2 };
enum class SpeedUnit : int32_t { Kmph = 0, Mph = 1 };

enum class BrandModelNetwork : int32_t { MediumAccuracyHighPerformance = 0, HighAccuracyMediumPerformance = 1 };

} // namespace LprVimora
