#pragma once

#include <optional>
#include <string>

#include <json/value.h>

#include "Frame.h"

namespace OvnHost {

// Plate corners x0, y0, x1, y1 in fractions of the frame.
struct PlateRegion {
    double x0, y0, x1, y1;
};

// The plate's rectangle from a plate event's document, when it has one.
std::optional<PlateRegion> PlateBox(const Json::Value& document);

// Writes DIR/STEM_plate.jpg (the plate) and DIR/STEM_frame.jpg (the frame around it,
// the plate outlined); the names written (relative to DIR) are returned.
void WriteCrops(const Frame& frame, const PlateRegion& region, const std::string& folder, const std::string& stem,
                std::string& plateFile, std::string& frameFile);

} // namespace OvnHost
