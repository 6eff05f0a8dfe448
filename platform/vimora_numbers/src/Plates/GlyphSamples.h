#pragma once

#include <cstdint>
#include <functional>

#include <opencv2/core.hpp>

namespace VimoraNumbers::Internal {

// Training glyphs for the character classifier, drawn at run time from OpenCV's stroke
// fonts and the system's outline fonts, each drawn many times with the damage a camera
// and our thresholding do: narrower or wider, sheared, turned, thinner or bolder
// strokes, small and blurred, noisy, cut at an edge. Nothing is read but font files.
class GlyphSamples {
public:
    // Called with each binary glyph (ink 255, cropped to the ink) and its symbol index.
    using Sink = std::function<void(const cv::Mat& glyph, int symbol)>;

    // variants: damaged copies per symbol and face. The same seed gives the same glyphs.
    static void Generate(const Sink& sink, int variants, uint32_t seed = 7);

    // Clean glyphs of every face, one per symbol, in the order of plateSymbols.
    static void GenerateClean(const Sink& sink);
};

} // namespace VimoraNumbers::Internal
