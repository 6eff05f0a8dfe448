/*
 * Fits the linear weights in closed form: clean and damaged glyphs become feature rows, which are
 * reduced to normal equations and solved for all symbols at once.
 */
#include "Plates/GlyphTraining.h"

#include <vector>

#include "Plates/CharacterClassifier.h"
#include "Plates/GlyphFeature.h"
#include "Plates/GlyphSamples.h"

namespace VimoraNumbers::Internal {

cv::Mat TrainGlyphWeights(int variants, uint32_t seed)
{
    std::vector<float> rows;
    std::vector<int> symbols;
    GlyphFeature feature;
    GlyphFeature::Values values;
    const auto add = [&](const cv::Mat& glyph, int symbol) {
        feature.Compute(glyph, values.data());
        rows.insert(rows.end(), values.begin(), values.end());
        symbols.push_back(symbol);
    };
    GlyphSamples::GenerateClean(add);
    GlyphSamples::Generate(add, variants, seed);

    const cv::Mat x(static_cast<int>(symbols.size()), GlyphFeature::size, CV_32F, rows.data());
    // With one-hot targets, the transposed features times the targets is just each row added to
    // its symbol's column, so no target matrix is built.
    cv::Mat target(GlyphFeature::size, symbolCount, CV_64F, cv::Scalar(0));
    for (int i = 0; i < x.rows; ++i) {
        const float* r = x.ptr<float>(i);
        for (int f = 0; f < GlyphFeature::size; ++f)
            target.at<double>(f, symbols[i]) += r[f];
    }
    cv::Mat gram;
    cv::mulTransposed(x, gram, true, cv::noArray(), 1.0, CV_64F);
    // The ridge grows with the sample count and keeps the matrix positive definite, which Cholesky
    // needs.
    gram += cv::Mat::eye(gram.size(), CV_64F) * (1e-3 * x.rows);
    cv::Mat solved, weights;
    cv::solve(gram, target, solved, cv::DECOMP_CHOLESKY);
    solved.convertTo(weights, CV_32F);
    return weights;
}

} // namespace VimoraNumbers::Internal
