// The networks on pictures nobody here drew: real plate crops and photographs that the
// training never saw (the data lies beside the repository; without it these skip).
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "Plates/PlateFinder.h"
#include "Plates/PlateReader.h"
#include "Plates/PlateVerifier.h"
#include "SdkTestSupport.h"

using namespace VimoraNumbers;
using namespace VimoraNumbers::Internal;
namespace fs = std::filesystem;

namespace {

// Both tests share one set of networks, and a picture that can't be had leads to a skip instead of
// a failure.
class RealPlates : public ::testing::Test {
protected:
    // The networks are loaded once, before the first test. They sit in a static member because
    // this hook runs without a fixture object.
    static void SetUpTestSuite() { networks = PlateNetworks::Load(SdkTest::NetworksDir()); }

    // An empty picture stands for a missing file as well as for one that imread can't decode, so
    // the callers need a single check.
    static cv::Mat Picture(const char* folder, const char* file)
    {
        const fs::path path = fs::path(OVN_SHARED_DATA_DIR) / folder / file;
        return fs::exists(path) ? cv::imread(path.string(), cv::IMREAD_GRAYSCALE) : cv::Mat();
    }

    static std::shared_ptr<const PlateNetworks> networks;
};
std::shared_ptr<const PlateNetworks> RealPlates::networks;

TEST_F(RealPlates, ReaderReadsHeldOutUsCrops)
{
    struct Case {
        const char* file;
        const char* text;
    };
    PlateReader reader(networks->reader, {PlateCountry::USA});
    for (const auto& c : {Case{"ar127.jpg", "991LNJ"}, Case{"ar1282.jpg", "318ACZ"}, Case{"ar810.jpg", "NOX226"},
                          Case{"ca1136.jpg", "5UMH719"}, Case{"ca1218.jpg", "5NNY092"}, Case{"ca241.jpg", "4NZK761"},
                          Case{"ca350.jpg", "6MBV006"}, Case{"ca519.jpg", "5BBM299"}}) {
        const cv::Mat grey = Picture("plate-crops-us", c.file);
        // GTEST_SKIP returns from the test body, so the first missing picture ends the whole test,
        // not just its own case.
        if (grey.empty())
            GTEST_SKIP() << "no real plate crops beside the repository";
        // The crops are plates with a thin margin.
        const cv::Rect2f plate(grey.cols * 0.015f, grey.rows * 0.03f, grey.cols * 0.97f, grey.rows * 0.94f);
        // No finder runs here: the box comes from the crop's size alone. A crop of 200 x 100 gives
        // a box at (3, 3) of 194 x 94.
        const auto reading = reader.Read(grey, {plate, 1.f, false});
        ASSERT_TRUE(reading) << c.file;
        EXPECT_EQ(reading->text, c.text) << c.file;
    }
}

TEST_F(RealPlates, FinderFindsAndVerifierKeepsThePlateInHeldOutPhotographs)
{
    struct Case {
        const char* file;
        cv::Rect2f plate;
    };
    PlateFinder finder(networks->finder);
    PlateVerifier verifier(networks->verifier);
    for (const auto& c : {Case{"br-JOG9221.jpg", {522, 572, 257, 83}}, Case{"br-JRK5336.jpg", {369, 656, 198, 64}},
                          Case{"eu-eu2.jpg", {141, 259, 139, 32}}, Case{"eu-eu4.jpg", {104, 210, 505, 116}},
                          Case{"us-0b86cecf-67d1-4fc0-87c9-b36b0ee228bb.jpg", {935, 362, 99, 49}},
                          Case{"us-316b64c0-55bf-4079-a1c0-d93f461a576f.jpg", {80, 811, 179, 89}}}) {
        const cv::Mat grey = Picture("plates-dev", c.file);
        if (grey.empty())
            GTEST_SKIP() << "no real photographs beside the repository";
        const auto& found = finder.Find(grey);
        // This takes the first candidate that overlaps enough, not the best one. A box of the
        // right size shifted by a third of its width still passes: 2/3 shared over 4/3 covered is
        // 0.5.
        const auto hit = std::find_if(found.begin(), found.end(),
                                      [&](const PlateCandidate& p) { return SdkTest::IoU(p.box, c.plate) >= 0.5f; });
        // This has to stop the test, because the verifier dereferences hit next.
        ASSERT_NE(hit, found.end()) << c.file;
        EXPECT_TRUE(verifier.Keeps(grey, *hit)) << c.file;
    }
}

} // namespace
