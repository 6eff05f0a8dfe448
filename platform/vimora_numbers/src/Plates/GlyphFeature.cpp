/*
 * Describes a glyph by fitting it to a fixed canvas and filling the caller's array with four
 * parts: gradient histograms from a blurred copy, a small picture from the unblurred canvas, the
 * log aspect ratio and a constant 1. The histograms and the picture are each normalised on their
 * own, so overall contrast largely drops out of both.
 */
#include "Plates/GlyphFeature.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <opencv2/imgproc.hpp>

namespace VimoraNumbers::Internal {

void GlyphFeature::Compute(const cv::Mat& glyph, float* out)
{
    // The histograms below add to what is already here, so each call must clear it first; an empty
    // glyph leaves with zeros and the constant.
    std::fill(out, out + size, 0.f);
    out[size - 1] = 1.f;
    if (glyph.empty())
        return;
    // Keep the aspect ratio: a narrow "1" must not become a block; wide letters squeeze.
    const double scale = static_cast<double>(canvasHeight) / glyph.rows;
    // A glyph 10 wide and 40 high scales by 0.9 to 9 columns, starting at column 7; one 60 wide
    // would need 54 and is squeezed to 24.
    const int width = std::clamp(static_cast<int>(glyph.cols * scale + 0.5), 1, canvasWidth);
    canvas.create(canvasHeight, canvasWidth, CV_32F);
    canvas.setTo(0);
    glyph.convertTo(grey, CV_32F, 1.0 / 255.0);
    // The canvas window already has the target size and type, so the resize writes into it rather
    // than into a new buffer.
    cv::resize(grey, canvas(cv::Rect((canvasWidth - width) / 2, 0, width, canvasHeight)), {width, canvasHeight}, 0, 0,
               cv::INTER_AREA);
    cv::GaussianBlur(canvas, blurred, {5, 5}, 1.0);

    // Gradient directions (signed: the ink side matters), each pixel voting into the
    // neighbouring cells and directions by distance, so a shift of a pixel or a few
    // degrees changes the feature smoothly.
    float* gradient = out;
    const float cellW = static_cast<float>(canvasWidth) / cellsAcross;
    const float cellH = static_cast<float>(canvasHeight) / cellsDown;
    for (int y = 1; y < canvasHeight - 1; ++y) {
        const float* above = blurred.ptr<float>(y - 1);
        const float* row = blurred.ptr<float>(y);
        const float* below = blurred.ptr<float>(y + 1);
        // Counted in cells from the first cell's centre: y = 1 gives 1.5 / 6 - 0.5 = -0.25, so
        // 0.75 of the vote goes to cell row 0 and the share for row -1 is dropped by the bounds
        // check.
        const float cy = (y + 0.5f) / cellH - 0.5f;
        const int y0 = static_cast<int>(std::floor(cy));
        const float wy1 = cy - y0, wy0 = 1 - wy1;
        for (int x = 1; x < canvasWidth - 1; ++x) {
            const float gx = row[x + 1] - row[x - 1];
            const float gy = below[x] - above[x];
            const float magnitude = std::sqrt(gx * gx + gy * gy);
            if (magnitude < 1e-3f)
                continue;
            const float angle = std::atan2(gy, gx) + std::numbers::pi_v<float>;
            const float bin = angle / (2 * std::numbers::pi_v<float>)*directions;
            // A full turn gives bin 8, which the modulo wraps back to direction 0.
            const int b0 = static_cast<int>(bin) % directions;
            const int b1 = (b0 + 1) % directions;
            const float wb1 = bin - std::floor(bin), wb0 = 1 - wb1;
            const float cx = (x + 0.5f) / cellW - 0.5f;
            const int x0 = static_cast<int>(std::floor(cx));
            const float wx1 = cx - x0, wx0 = 1 - wx1;
            for (int dy = 0; dy < 2; ++dy) {
                const int cyi = y0 + dy;
                if (cyi < 0 || cyi >= cellsDown)
                    continue;
                for (int dx = 0; dx < 2; ++dx) {
                    const int cxi = x0 + dx;
                    if (cxi < 0 || cxi >= cellsAcross)
                        continue;
                    const float w = magnitude * (dy ? wy1 : wy0) * (dx ? wx1 : wx0);
                    float* cell = gradient + (cyi * cellsAcross + cxi) * directions;
                    cell[b0] += w * wb0;
                    cell[b1] += w * wb1;
                }
            }
        }
    }
    // Square roots tame strong edges; one norm for the whole glyph keeps the relative
    // weight of its parts.
    double norm = 0;
    for (int i = 0; i < gradientSize; ++i) {
        gradient[i] = std::sqrt(gradient[i]);
        // Squaring the roots gives back the raw votes: 4 and 12 become 2 and 3.46, norm is 16, and
        // dividing by 4 leaves 0.5 and 0.87.
        norm += gradient[i] * gradient[i];
    }
    if (norm > 1e-9)
        for (int i = 0; i < gradientSize; ++i)
            gradient[i] = static_cast<float>(gradient[i] / std::sqrt(norm));

    cv::resize(canvas, picture, {pictureWidth, pictureHeight}, 0, 0, cv::INTER_AREA);
    const double mean = cv::mean(picture)[0];
    double pictureNorm = 0;
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x) {
            const double v = picture.at<float>(y, x) - mean;
            pictureNorm += v * v;
        }
    // The floor keeps an evenly filled picture from dividing by zero.
    pictureNorm = std::sqrt(std::max(pictureNorm, 1e-9));
    float* pixels = out + gradientSize;
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x)
            pixels[y * pictureWidth + x] = static_cast<float>((picture.at<float>(y, x) - mean) / pictureNorm);
    // Taken from the glyph's own size, as the canvas no longer shows how far a wide one was
    // squeezed.
    out[size - 2] = static_cast<float>(std::log(static_cast<double>(glyph.cols) / glyph.rows));
}

} // namespace VimoraNumbers::Internal
