#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "Image/RegionSampler.h"
#include "Networks/NetworkModels.h"
#include "Plates/PlateFinder.h"
#include "VimoraNumbers/Enums.h"

namespace VimoraNumbers::Internal {

struct PlateReading {
    std::string text;
    float reliability = 0;
    std::array<cv::Point2f, 4> corners; // the plate's edges: top-left, top-right, bottom-right, bottom-left
    cv::Rect rect;                      // upright box of the finder's candidate
    PlateCountry country = PlateCountry::Other;
    RussianNumberType type = RussianNumberType::Unknown;
    // Positions of the fitted format that take any symbol; past the text's length when none fits.
    int freePositions = 0;
    bool doubleLine = false;
};

// Reads a plate the finder found: a convolutional-recurrent network over the plate's
// crop (a two-row plate's rows laid side by side), decoded by best path, fitted to the
// allowed countries' formats. One instance per detector.
class PlateReader {
public:
    PlateReader(const NetworkModel<ReaderSettings>& model, std::vector<PlateCountry> countries);

    // grey: the whole frame at full resolution. None when fewer than minCharacters or
    // more than maxCharacters are read, and for two rows that fit no telling format of the
    // countries when each of them has one.
    std::optional<PlateReading> Read(const cv::Mat& grey, const PlateCandidate& candidate);

    static constexpr int minCharacters = 3;
    static constexpr int maxCharacters = 10;

    // The part of the frame the network sees around a plate's box.
    static cv::Rect2f CropRegion(const cv::Rect2f& plate);

private:
    // Samples region of grey into the input plane's columns [column, column + width).
    void Sample(const cv::Mat& grey, cv::Rect2f region, int column, int width);

    ReaderSettings settings;
    std::vector<PlateCountry> countries;
    // Two rows of characters are far more often a sign's than a plate's, and the formats of
    // these countries are all known: a two-row reading must fit one of them.
    bool twoRowsMustFit = false;
    cv::dnn::Net net;
    RegionSampler sampler;
    cv::Mat input;
    std::vector<cv::Mat> outputs;
};

} // namespace VimoraNumbers::Internal
