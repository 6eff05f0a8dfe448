/*
 * Checks greedy CTC decoding on small hand-made probability tables, so no network is needed. Steps
 * turns a path string into a table with one row per step and one column per class, and FourClasses
 * gives the map from class to plate symbol. Both must keep the same class order, or the decoded
 * symbols would not match the path.
 */
#include <string>

#include <gtest/gtest.h>

#include "Plates/CtcDecoding.h"

using namespace VimoraNumbers::Internal;

namespace {

// Classes: blank, "A", "B", "7"; each step is one class at probability 0.9.
ReaderSettings FourClasses()
{
    ReaderSettings settings;
    settings.blank = 0;
    settings.classSymbols = {-1, static_cast<int>(plateSymbols.find('A')), static_cast<int>(plateSymbols.find('B')),
                             static_cast<int>(plateSymbols.find('7'))};
    return settings;
}

cv::Mat Steps(const std::string& path)
{
    // The three other classes share the remaining 0.1, so a row sums to 1: 0.9 + 3 * 0.0333.
    cv::Mat p(static_cast<int>(path.size()), 4, CV_32F, cv::Scalar(0.1f / 3));
    for (int t = 0; t < p.rows; ++t)
        p.at<float>(t, path[t] == '-' ? 0 : static_cast<int>(std::string("-AB7").find(path[t]))) = 0.9f;
    return p;
}

TEST(CtcDecoding, RepeatsMergeBlanksSeparate)
{
    const std::pair<const char*, const char*> cases[] = {{"--AA-B--", "AB"}, {"A-A", "AA"}, {"AAB77", "AB7"},
                                                         {"----", ""},       {"7", "7"},    {"B--B-B", "BBB"}};
    const auto settings = FourClasses();
    for (const auto& [path, text] : cases) {
        std::string read;
        for (const auto& c : DecodeBestPath(Steps(path), settings))
            read += plateSymbols[c.symbol];
        EXPECT_EQ(read, text) << path;
    }
}

TEST(CtcDecoding, CharacterScoresAreTheHighestOverItsSteps)
{
    auto probabilities = Steps("-AA-");
    probabilities.at<float>(1, 1) = 0.6f;
    probabilities.at<float>(1, 2) = 0.3f; // "B" is the runner-up at the first step only
    const auto characters = DecodeBestPath(probabilities, FourClasses());
    ASSERT_EQ(characters.size(), 1u);
    // "A" scores 0.6 at step 1 and 0.9 at step 2, "B" 0.3 and then 0.033: the maximum is taken for
    // each symbol on its own, not from one best step.
    EXPECT_FLOAT_EQ(characters[0].scores[plateSymbols.find('A')], 0.9f);
    EXPECT_FLOAT_EQ(characters[0].scores[plateSymbols.find('B')], 0.3f);
    EXPECT_EQ(characters[0].firstStep, 1);
    EXPECT_EQ(characters[0].lastStep, 2);
}

} // namespace
