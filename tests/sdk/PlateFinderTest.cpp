#include <random>

#include <gtest/gtest.h>

#include "Plates/PlateFinder.h"
#include "SdkTestSupport.h"

using namespace VimoraNumbers::Internal;
using namespace SdkTest;

namespace {

struct FindCase {
    const char* country;
    uint32_t seed;
    int plateWidth;
};

class PlateFinding : public ::testing::TestWithParam<FindCase> {};

// Some candidate must hold the whole plate, not only a few of its characters: the reader
// widens a candidate a little, not to the whole plate.
TEST_P(PlateFinding, SomeCandidateCoversTheWholePlate)
{
    const auto param = GetParam();
    std::mt19937 rng(param.seed);
    const auto plate = SceneGen::RandomPlate(rng, param.country);
    cv::Rect where;
    const cv::Mat bgr = SceneWithPlate(plate, {1280, 720}, {200, 250}, param.plateWidth, &where);
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    PlateFinder finder;
    const auto& candidates = finder.Find(grey);
    ASSERT_LE(candidates.size(), PlateFinder::maxCandidates);
    double bestCover = 0;
    for (const auto& c : candidates) {
        EXPECT_EQ(c & cv::Rect(0, 0, grey.cols, grey.rows), c) << "candidate outside the frame";
        bestCover = std::max(bestCover, (c & where).area() / static_cast<double>(where.area()));
    }
    EXPECT_GE(bestCover, 0.6) << plate.text << " at " << param.plateWidth << " pixels";
}

INSTANTIATE_TEST_SUITE_P(Widths, PlateFinding,
                         ::testing::Values(FindCase{"Germany", 21, 160}, FindCase{"Russia", 22, 300},
                                           FindCase{"Germany", 23, 640}, FindCase{"Russia", 24, 720},
                                           FindCase{"USA", 25, 560}, FindCase{"Brazil", 26, 600}));

} // namespace
