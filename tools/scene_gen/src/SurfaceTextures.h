#pragma once

#include <random>

#include <opencv2/core.hpp>

#include "Sheet.h"

namespace SceneGen {

// Painters of common urban surfaces onto a rectangle (u0, v0)-(u1, v1) of a sheet, in metres.
struct SheetArea {
    double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

cv::Scalar Vary(std::mt19937& rng, cv::Scalar bgr, double spread);

void PaintBricks(Sheet& sheet, SheetArea area, cv::Scalar brick, std::mt19937& rng, cv::RNG& pixels);
void PaintPlaster(Sheet& sheet, SheetArea area, cv::Scalar plaster, cv::RNG& pixels);
// Leaf clumps in many greens; the top edge stays ragged.
void PaintFoliage(Sheet& sheet, SheetArea area, std::mt19937& rng, cv::RNG& pixels);
// Paving slabs or blocks of slab (u, v) metres with dark joints.
void PaintPaving(Sheet& sheet, SheetArea area, cv::Size2d slab, cv::Scalar stone, std::mt19937& rng, cv::RNG& pixels);
// An iron frame with parallel bars pitch metres apart, along u when barsAlongU.
void PaintGrating(Sheet& sheet, SheetArea area, double pitch, bool barsAlongU, cv::Scalar iron);

} // namespace SceneGen
