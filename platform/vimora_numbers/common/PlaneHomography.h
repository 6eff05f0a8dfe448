#pragma once

#include <array>
#include <optional>

namespace VimoraNumbers::Internal {

struct Vec2 {
    double x = 0;
    double y = 0;
};

// Row-major 3x3 map between two planes.
using Homography = std::array<double, 9>;

// The homography that takes each of four points onto its partner, signed so that the points lie on the
// visible side of the horizon; none when the points are degenerate.
std::optional<Homography> SolveHomography(const std::array<Vec2, 4>& from, const std::array<Vec2, 4>& to);

// The point's image under h; none beyond the horizon, where the mapping folds or runs off to infinity.
std::optional<Vec2> MapPoint(const Homography& h, Vec2 p);

} // namespace VimoraNumbers::Internal
