#pragma once

#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace SceneGen {

enum class PlateStyle { Russia, EuropeanUnion, Usa, Brazil };

struct PlateSpec {
    std::string country; // host country name, e.g. "Germany"
    std::string text;    // what a reader must return: upper-case letters and digits only
    std::string display; // what is printed, separators included
    std::string region;  // Russian region digits (part of text), EU country code, US state
    PlateStyle style = PlateStyle::EuropeanUnion;
    int font = 0;              // OpenCV Hershey font
    double strokeRatio = 0.13; // stroke width over character height
};

// Countries the generator can make plates for.
const std::vector<std::string>& PlateCountries();

// A random plate in the common format of the country.
PlateSpec RandomPlate(std::mt19937& rng, const std::string& country);

// Physical size in millimetres (width, height).
cv::Size2f PlateSizeMm(PlateStyle style);

// Renders the plate front-on as BGR, pixelsPerMm pixels for each millimetre.
cv::Mat RenderPlate(const PlateSpec& design, double pixelsPerMm = 1.0);

} // namespace SceneGen
