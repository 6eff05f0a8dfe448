/*
 * Runs the plate finder alone, without reader or detector, on generated scenes with one plate of
 * known position. Each case draws a plate from a fixed seed, places it in a 1280 by 720 frame,
 * converts the frame to grey and compares the first candidate with the true rectangle. The
 * networks are loaded once and shared by the cases.
 */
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

class PlateFinding : public ::testing::TestWithParam<FindCase> {
protected:
    // Runs once before the first case, so the networks are not loaded again for each parameter.
    static void SetUpTestSuite() { networks = PlateNetworks::Load(NetworksDir()); }
    static std::shared_ptr<const PlateNetworks> networks;
};
std::shared_ptr<const PlateNetworks> PlateFinding::networks;

// The surest candidate is the plate, from traffic sizes to close-ups, and every
// candidate lies inside the frame.
TEST_P(PlateFinding, SurestCandidateIsThePlate)
{
    const auto param = GetParam();
    std::mt19937 rng(param.seed);
    const auto plate = SceneGen::RandomPlate(rng, param.country);
    cv::Rect where;
    const cv::Mat bgr = SceneWithPlate(plate, {1280, 720}, {200, 250}, param.plateWidth, &where);
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    PlateFinder finder(networks->finder);
    const auto& candidates = finder.Find(grey);
    ASSERT_FALSE(candidates.empty()) << plate.text;
    ASSERT_LE(candidates.size(), PlateFinder::maxCandidates);
    // Intersecting a box with the frame leaves it unchanged only if it lies wholly inside, so
    // equality is the test for that.
    for (const auto& c : candidates)
        EXPECT_EQ(c.box & cv::Rect2f(0, 0, 1280, 720), c.box) << "candidate outside the frame";
    EXPECT_GE(IoU(candidates[0].box, cv::Rect2f(where)), 0.5f) << plate.text << " at " << param.plateWidth << " pixels";
    EXPECT_FALSE(candidates[0].doubleLine);
}

INSTANTIATE_TEST_SUITE_P(Widths, PlateFinding,
                         ::testing::Values(FindCase{"Germany", 21, 110}, FindCase{"Russia", 22, 300},
                                           FindCase{"Germany", 23, 560}, FindCase{"USA", 25, 160},
                                           FindCase{"Brazil", 26, 600}));

} // namespace
