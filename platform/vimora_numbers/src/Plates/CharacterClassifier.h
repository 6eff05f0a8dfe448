#pragma once

#include <array>
#include <string_view>

#include <opencv2/core.hpp>

namespace VimoraNumbers::Internal {

// The symbols a plate can carry: digits then Latin capitals.
constexpr std::string_view plateSymbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int symbolCount = 36;

// Similarity of a glyph to each symbol, -1..1 (1: identical shape).
using SymbolScores = std::array<float, symbolCount>;

// Nearest-template classifier over glyphs rendered at start-up from several stroke
// fonts, weights and widths; nothing is loaded from disk.
class CharacterClassifier {
public:
    static const CharacterClassifier& Instance();

    // glyph: 8-bit, ink non-zero, cropped to the character.
    SymbolScores Classify(const cv::Mat& glyph) const;

    static constexpr int featureWidth = 16;
    static constexpr int featureHeight = 24;

private:
    CharacterClassifier();
    static cv::Mat Feature(const cv::Mat& glyph);

    cv::Mat templates; // one normalised feature per row
    std::vector<int> templateSymbol;
};

} // namespace VimoraNumbers::Internal
