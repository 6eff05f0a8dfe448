/*
 * Measures how well the character classifier reads generated glyphs, first clean and then damaged,
 * and whether the gap between its two best scores tells how far to trust it. The glyph generator
 * calls back with each image and its symbol index, and the tests tally the answers. Its output
 * depends on the fonts installed, so the tests use minimum counts and ratios rather than exact
 * totals. The last test checks the generator itself.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Plates/CharacterClassifier.h"
#include "Plates/GlyphSamples.h"

using namespace VimoraNumbers::Internal;

namespace {

// On equal scores the lowest index wins.
int Best(const SymbolScores& s)
{
    return static_cast<int>(std::max_element(s.begin(), s.end()) - s.begin());
}

float Lead(SymbolScores s)
{
    std::partial_sort(s.begin(), s.begin() + 2, s.end(), std::greater<>());
    return s[0] - s[1];
}

// Pairs the shape alone cannot tell in many faces: the plate's format and widths decide.
bool LookAlikes(int a, int b)
{
    // Ordering the indices first makes the pair the same whichever symbol was read and whichever
    // was true.
    const auto pair = std::string(1, plateSymbols[std::min(a, b)]) + plateSymbols[std::max(a, b)];
    return pair == "0O" || pair == "1I";
}

TEST(CharacterClassifier, ReadsCleanGlyphsOfEveryFace)
{
    const auto& classifier = CharacterClassifier::Instance();
    int faces = 0, wrong = 0;
    std::string confusions;
    GlyphSamples::GenerateClean([&](const cv::Mat& glyph, int symbol) {
        // Symbol 0 is taken to come once per face, so counting it counts the faces.
        faces += symbol == 0;
        const int best = Best(classifier.Classify(glyph));
        if (best != symbol && !LookAlikes(best, symbol)) {
            ++wrong;
            confusions += std::string(1, plateSymbols[symbol]) + "->" + plateSymbols[best] + " ";
        }
    });
    EXPECT_GE(faces, 7);               // the stroke fonts at least, whatever outline fonts are installed
    EXPECT_LE(wrong, 2) << confusions; // of 36 symbols in every face
}

TEST(CharacterClassifier, DamagedGlyphsItNeverSawAreMostlyReadAndItsLeadTellsHowSure)
{
    const auto& classifier = CharacterClassifier::Instance();
    // Leads from 0.05 to 0.3 enter only the overall tally, neither clear nor close.
    int total = 0, right = 0, clear = 0, clearRight = 0, close = 0, closeRight = 0;
    // Another seed than training: other damage of the same faces.
    GlyphSamples::Generate(
        [&](const cv::Mat& glyph, int symbol) {
            const auto scores = classifier.Classify(glyph);
            const bool ok = Best(scores) == symbol;
            ++total;
            right += ok;
            const float lead = Lead(scores);
            if (lead > 0.3f) {
                ++clear;
                clearRight += ok;
            } else if (lead < 0.05f) {
                ++close;
                closeRight += ok;
            }
        },
        1, 4242);
    // The minimum counts keep the ratios from dividing by zero or resting on a handful of glyphs.
    ASSERT_GT(total, 500);
    EXPECT_GT(static_cast<double>(right) / total, 0.85);
    ASSERT_GT(clear, 100);
    ASSERT_GT(close, 5);
    EXPECT_GT(static_cast<double>(clearRight) / clear, 0.97);
    // Narrow leads must be wrong noticeably often; if they were as reliable as wide ones, the lead
    // would say nothing about certainty.
    EXPECT_LT(static_cast<double>(closeRight) / close, 0.8);
}

TEST(CharacterClassifier, EmptyGlyphIsNoSymbol)
{
    // An empty image must give -1 for each symbol instead of failing or favouring one.
    const auto scores = CharacterClassifier::Instance().Classify(cv::Mat());
    for (float s : scores)
        EXPECT_EQ(s, -1.f);
}

TEST(GlyphSamples, SameSeedSameGlyphsEachBinaryAndCroppedToItsInk)
{
    std::vector<cv::Mat> first, second;
    std::set<int> symbols;
    // Copying a cv::Mat shares its pixels, so clone keeps each glyph intact even if the generator
    // reuses its buffer.
    GlyphSamples::Generate([&](const cv::Mat& g, int s) { first.push_back(g.clone()), symbols.insert(s); }, 1, 5);
    GlyphSamples::Generate([&](const cv::Mat& g, int) { second.push_back(g.clone()); }, 1, 5);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(symbols.size(), static_cast<std::size_t>(symbolCount));
    for (std::size_t i = 0; i < first.size(); ++i) {
        const cv::Mat& g = first[i];
        ASSERT_EQ(g.type(), CV_8U);
        ASSERT_EQ(cv::norm(g, second[i], cv::NORM_INF), 0) << i;
        // Counts pixels that are neither 0 nor 255; one grey pixel is enough to fail.
        EXPECT_EQ(cv::countNonZero((g != 0) & (g != 255)), 0);
        // The reader hands over blobs cropped to their ink: every border row and column has some.
        EXPECT_GT(cv::countNonZero(g.row(0)), 0);
        EXPECT_GT(cv::countNonZero(g.row(g.rows - 1)), 0);
        EXPECT_GT(cv::countNonZero(g.col(0)), 0);
        EXPECT_GT(cv::countNonZero(g.col(g.cols - 1)), 0);
    }
}

} // namespace
