#pragma once

#include <array>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

namespace VimoraNumbers::Internal {

// The symbols a plate can carry: digits then Latin capitals.
constexpr std::string_view plateSymbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int symbolCount = 36;

// How much a glyph looks like each symbol, about -1..1 (a clean glyph scores near 1 for
// its symbol and near 0 for the others).
using SymbolScores = std::array<float, symbolCount>;

// A linear classifier over gradient features, trained when the SDK is built on glyphs
// drawn from several fonts with random damage (GlyphSamples, glyph_model_trainer), blended
// with nearest-template similarity to glyphs of OpenCV's stroke fonts drawn at start-up.
class CharacterClassifier {
public:
    static const CharacterClassifier& Instance();

    // glyph: 8-bit, ink non-zero, cropped to the character. Safe from several threads.
    SymbolScores Classify(const cv::Mat& glyph) const;

    // Damaged copies drawn per symbol and face to train on.
    static constexpr int trainingVariants = 24;

private:
    CharacterClassifier();

    static cv::Mat TemplateFeature(const cv::Mat& glyph);
    static constexpr int featureWidth = 16;
    static constexpr int featureHeight = 24;

    cv::Mat weights;   // feature size x symbolCount
    cv::Mat templates; // one normalised feature per row
    std::vector<int> templateSymbol;
};

} // namespace VimoraNumbers::Internal
