#pragma once

#include <optional>
#include <vector>

#include "CalibratedCamera.h"
#include "PlateDimensions.h"
#include "VimoraNumbers/Types.h"

namespace VimoraNumbers::Internal {

// How high a plate's centre hangs above the road, from its size in the picture along the track:
// a plate nearer the camera than the road point behind it looks larger than it would lying there.
// travel is the direction of movement on the road (the road's across and along metres); the plate
// faces along it. Plates cut by the frame's edge or too small to measure are left out; the answer
// is a weighted median over the rest, none when no plate could be measured or when the plates'
// outlines are not of the shape their size gives (a plate of another design).
struct MeasuredHeight {
    double metres = 0;
    double spread = 0; // how far the readings' heights scatter about it (a standard deviation's worth)
    double misfit = 0; // how far the outlines' shape is from the size's (log of the ratio), 0: matches
};
std::optional<MeasuredHeight> MeasurePlateHeight(const CalibratedCamera& camera, const PlateDimensions& size,
                                                 const std::vector<PlateResult>& plates, Vec2 travel, int frameWidth,
                                                 int frameHeight);

} // namespace VimoraNumbers::Internal
