#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "VimoraNumbers/Enums.h"

namespace VimoraNumbers::Internal {

struct PlateReading {
    std::string text;
    float reliability = 0;
    std::array<cv::Point2f, 4> corners; // top-left, top-right, bottom-right, bottom-left
    cv::Rect rect;                      // upright box of the corners
    PlateCountry country = PlateCountry::Other;
    RussianNumberType type = RussianNumberType::Unknown;
    bool doubleLine = false;
};

// Reads the characters of a plate near a candidate box: finds a row of character-like
// blobs, classifies each and fits the reading to the allowed countries' formats.
class PlateReader {
public:
    explicit PlateReader(std::vector<PlateCountry> countries = {});

    // grey: the whole frame at full resolution. None when no plate-like row of at least
    // four characters is there.
    std::optional<PlateReading> Read(const cv::Mat& grey, const cv::Rect& candidate);

    static constexpr int minCharacters = 4;
    static constexpr int maxCharacters = 10;
    static constexpr int minCharacterHeight = 8; // pixels: below this glyphs are guesses

private:
    struct Blob {
        cv::Rect box;
        int label = 0; // component label, 0 for a piece cut out of a wider blob
    };

    // split: a grey level between ink and background, or negative for a local threshold.
    // allStrokes: take out broad vertical bands too, not only thin strokes.
    std::optional<PlateReading> ReadPolarity(const cv::Mat& crop, bool darkText, double split, bool allStrokes);
    std::vector<Blob> CharacterRow(const std::vector<Blob>& blobs) const;
    // Classifies the row's glyphs and fits them to a format.
    PlateReading Interpret(const std::vector<Blob>& row);
    void MergeBrokenGlyphs(std::vector<Blob>& row);

    std::vector<PlateCountry> countries;
    cv::Mat work, binary, labels, stats, centroids, glyph, columnInk, lines, wide;
};

} // namespace VimoraNumbers::Internal
