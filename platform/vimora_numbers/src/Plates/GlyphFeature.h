#pragma once

#include <array>

#include <opencv2/core.hpp>

namespace VimoraNumbers::Internal {

// A fixed-length description of one glyph that a linear model can separate: histograms
// of gradient directions on a grid, a coarse picture of the ink and the glyph's shape.
class GlyphFeature {
public:
    static constexpr int canvasWidth = 24;
    static constexpr int canvasHeight = 36;
    static constexpr int cellsAcross = 4;
    static constexpr int cellsDown = 6;
    static constexpr int directions = 8;
    static constexpr int gradientSize = cellsAcross * cellsDown * directions;
    static constexpr int pictureWidth = 8;
    static constexpr int pictureHeight = 12;
    static constexpr int pictureSize = pictureWidth * pictureHeight;
    static constexpr int size = gradientSize + pictureSize + 2; // + aspect, + constant

    using Values = std::array<float, size>;

    // glyph: 8-bit, ink non-zero, cropped to the character. Reuses its buffers, so one
    // instance serves one thread.
    void Compute(const cv::Mat& glyph, float* out);

private:
    cv::Mat grey, canvas, blurred, picture;
};

} // namespace VimoraNumbers::Internal
