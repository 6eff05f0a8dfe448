#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace VimoraNumbers::Internal {

// Weights of the linear glyph classifier (GlyphFeature::size rows, one column per
// symbol), fitted by least squares with a little ridge onto one-hot targets over the
// glyphs GlyphSamples draws. Deterministic for a seed and the same fonts.
cv::Mat TrainGlyphWeights(int variants, uint32_t seed = 7);

} // namespace VimoraNumbers::Internal
