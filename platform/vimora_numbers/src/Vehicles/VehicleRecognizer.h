#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "VimoraNumbers/VimoraNumbers.h"

namespace VimoraNumbers::Internal {

// Names the dominant colour of BGR pixels: a hue name for colourful pixels, otherwise
// "white", "gray" or "black".
std::string ColourName(const cv::Mat& bgr);

// What can honestly be told about a vehicle from plain pixels: where it is from its
// plate, its colour, a rough type from its outline, whether its lamps are lit. Brand and
// model are not told ("Unknown").
class VehicleRecognizer : public IVehicleRecognizer {
public:
    Rect vehicleRectByPlate(const Frame& frame, const std::vector<Point>& plateCorners, int32_t reserved,
                            PlateCountry country, bool doubleLine, RussianNumberType plateType) override;
    std::vector<BrandModel> brandModel(const Frame& frame, const Rect& vehicle, PlateCountry country) override;
    std::string color(const Frame& frame, const Rect& vehicle) override;
    HeadlightStatusV2 headlights(const Frame& frame, const std::vector<Point>& plateCorners, int32_t reserved,
                                 PlateCountry country, bool doubleLine, RussianNumberType plateType, float onThreshold,
                                 float highThreshold, float minShare) override;
};

} // namespace VimoraNumbers::Internal
