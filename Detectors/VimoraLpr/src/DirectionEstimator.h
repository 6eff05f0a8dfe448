#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "TrackReport.h"

namespace LprVimora {

// Direction of a track from its first and last rectangle.
class DirectionEstimator {
public:
    enum Algorithm : int32_t { ByCoordinates = 0, ByScaleChange = 1 };
    // Same values as the direction filter: 0 undecided (or both), 1 incoming, 2 outgoing.
    enum Direction : int32_t { Undecided = 0, Incoming = 1, Outgoing = 2 };

    explicit DirectionEstimator(Algorithm algorithm = ByCoordinates) : algorithm(algorithm) {}

    void SetAlgorithm(Algorithm value) noexcept { algorithm = value; }
    Algorithm GetAlgorithm() const noexcept { return algorithm; }

    // A new track keeps the rectangle as first and last; a known one only moves last.
    void Update(int32_t trackId, const NormRect& rect);
    void Erase(int32_t trackId) { tracks.erase(trackId); }
    int32_t GetDirection(int32_t trackId) const;
    size_t Size() const noexcept { return tracks.size(); }

private:
    std::map<int32_t, std::pair<NormRect, NormRect>> tracks;
    Algorithm algorithm;
};

} // namespace LprVimora
