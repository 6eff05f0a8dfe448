#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "Frame.h"

namespace OvnHost {

// What a plate event carries of its crop: nothing, the plate's JPEG in base64, or the
// names of the crop files written to the snapshots folder.
enum class EventCrops { None, Base64, Files };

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

// The plate alone as a JPEG, converted from the frame's own pixels around it; empty
// when the region has no pixels in the frame.
std::vector<uint8_t> PlateJpeg(const Frame& frame, const PlateRegion& region);

} // namespace OvnHost
