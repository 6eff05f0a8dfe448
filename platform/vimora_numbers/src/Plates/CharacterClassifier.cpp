#include "Plates/CharacterClassifier.h"

#include <algorithm>
#include <filesystem>

#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include "Plates/GlyphFeature.h"
#include "Plates/GlyphTraining.h"

namespace VimoraNumbers::Internal {

// Written by glyph_model_trainer when the SDK is built.
extern const int glyphModelRows;
extern const int glyphModelColumns;
extern const float glyphModelWeights[];

namespace {

GlyphFeature& ThreadFeature()
{
    static thread_local GlyphFeature feature;
    return feature;
}

} // namespace

const CharacterClassifier& CharacterClassifier::Instance()
{
    static const CharacterClassifier classifier;
    return classifier;
}

cv::Mat CharacterClassifier::TemplateFeature(const cv::Mat& glyph)
{
    // Keep the aspect ratio: a narrow "1" must not become a block.
    const double scale = static_cast<double>(featureHeight) / std::max(1, glyph.rows);
    const int width = std::clamp(static_cast<int>(glyph.cols * scale + 0.5), 1, featureWidth);
    cv::Mat canvas(featureHeight, featureWidth, CV_32F, cv::Scalar(0));
    cv::Mat resized;
    glyph.convertTo(resized, CV_32F, 1.0 / 255.0);
    cv::resize(resized, resized, {width, featureHeight}, 0, 0, cv::INTER_AREA);
    resized.copyTo(canvas(cv::Rect((featureWidth - width) / 2, 0, width, featureHeight)));
    cv::GaussianBlur(canvas, canvas, {3, 3}, 0.8);
    canvas = canvas.reshape(1, 1);
    canvas -= cv::mean(canvas)[0];
    const double norm = cv::norm(canvas);
    if (norm > 1e-6)
        canvas /= norm;
    return canvas;
}

CharacterClassifier::CharacterClassifier()
{
    const int fonts[] = {cv::FONT_HERSHEY_SIMPLEX, cv::FONT_HERSHEY_DUPLEX, cv::FONT_HERSHEY_COMPLEX,
                         cv::FONT_HERSHEY_TRIPLEX, cv::FONT_HERSHEY_PLAIN};
    const int strokeWeights[] = {2, 4, 6, 8};
    const double widths[] = {0.75, 1.0, 1.3};
    std::vector<cv::Mat> rows;
    // One template per width of the symbol's ink, cropped to it.
    const auto addTemplates = [&](const cv::Mat& ink, int symbol) {
        const cv::Rect box = cv::boundingRect(ink > 100);
        if (box.empty())
            return;
        for (double w : widths) {
            cv::Mat glyph;
            cv::resize(ink(box), glyph, {std::max(1, static_cast<int>(box.width * w)), box.height});
            rows.push_back(TemplateFeature(glyph > 100));
            templateSymbol.push_back(symbol);
        }
    };
    for (int s = 0; s < symbolCount; ++s) {
        const std::string text(1, plateSymbols[s]);
        for (int font : fonts) {
            for (int weight : strokeWeights) {
                int baseline = 0;
                const cv::Size size = cv::getTextSize(text, font, 2.0, weight, &baseline);
                cv::Mat ink(size.height + baseline + 20, size.width + 20, CV_8U, cv::Scalar(0));
                cv::putText(ink, text, {10, 10 + size.height}, font, 2.0, cv::Scalar(255), weight, cv::LINE_AA);
                addTemplates(ink, s);
            }
        }
    }
    // Plates are mostly printed in plain bold sans-serif faces; the system's outline fonts,
    // where installed, give glyphs closer to them than stroke fonts do.
    static const char* const outlineFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                               "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
                                               "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
                                               "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    for (const char* path : outlineFonts) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            continue;
        try {
            auto face = cv::freetype::createFreeType2();
            face->loadFontData(path, 0);
            for (int s = 0; s < symbolCount; ++s) {
                const std::string text(1, plateSymbols[s]);
                cv::Mat colour(80, 80, CV_8UC3, cv::Scalar::all(0)), ink; // the font renderer draws in colour only
                face->putText(colour, text, {15, 65}, 48, cv::Scalar::all(255), -1, cv::LINE_AA, true);
                cv::cvtColor(colour, ink, cv::COLOR_BGR2GRAY);
                addTemplates(ink, s);
            }
        } catch (const cv::Exception&) {
            // A font that cannot be read only means fewer templates.
        }
    }
    cv::vconcat(rows, templates);

    if (glyphModelRows == GlyphFeature::size && glyphModelColumns == symbolCount)
        weights = cv::Mat(glyphModelRows, glyphModelColumns, CV_32F, const_cast<float*>(glyphModelWeights));
    else
        weights = TrainGlyphWeights(trainingVariants); // a model built for other features: train afresh
}

SymbolScores CharacterClassifier::Classify(const cv::Mat& glyph) const
{
    SymbolScores scores;
    scores.fill(-1.f);
    if (glyph.empty())
        return scores;
    GlyphFeature::Values values;
    ThreadFeature().Compute(glyph, values.data());
    scores.fill(0.f);
    // Template similarity, best per symbol, mapped so a clean match scores about 1.
    SymbolScores similar;
    similar.fill(-1.f);
    // Row by row: a matrix product goes to the system BLAS, which for one vector is
    // several times slower than OpenCV's own dot product.
    const cv::Mat feature = TemplateFeature(glyph);
    for (int i = 0; i < templates.rows; ++i) {
        float& best = similar[templateSymbol[i]];
        best = std::max(best, static_cast<float>(templates.row(i).dot(feature)));
    }
    for (int f = 0; f < GlyphFeature::size; ++f) {
        const float v = values[f];
        if (v == 0.f)
            continue;
        const float* w = weights.ptr<float>(f);
        for (int s = 0; s < symbolCount; ++s)
            scores[s] += v * w[s];
    }
    // The trained model generalises to faces it has not seen; the templates of the
    // stroke fonts keep the fine distinctions (serif V beside F, not W) it blurs.
    constexpr float mix = 0.3f;
    for (int s = 0; s < symbolCount; ++s)
        scores[s] = (1 - mix) * scores[s] + mix * (similar[s] - 0.45f) / 0.4f;
    return scores;
}

} // namespace VimoraNumbers::Internal
