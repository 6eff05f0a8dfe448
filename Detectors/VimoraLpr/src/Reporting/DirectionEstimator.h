#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "Pipeline/TrackReport.h"
#include "Properties/PropertyEnums.h"

namespace LprVimora {

// Direction of a track from its first and last rectangle.
class DirectionEstimator {
public:
    explicit DirectionEstimator(DirectionAlgorithm algorithm = DirectionAlgorithm::ByCoordinates) : algorithm(algorithm)
    {
    }

    void SetAlgorithm(DirectionAlgorithm value) noexcept { algorithm = value; }
    DirectionAlgorithm GetAlgorithm() const noexcept { return algorithm; }

    // A new track keeps the rectangle as first and last; a known one only moves last.
    void Update(int32_t trackId, const NormRect& rect);
    void Erase(int32_t trackId) { tracks.erase(trackId); }
    Direction GetDirection(int32_t trackId) const;
    size_t Size() const noexcept { return tracks.size(); }

private:
    std::map<int32_t, std::pair<NormRect, NormRect>> tracks;
    DirectionAlgorithm algorithm;
};

} // namespace LprVimora
