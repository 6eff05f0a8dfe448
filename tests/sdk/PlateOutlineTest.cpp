#include <random>

#include <gtest/gtest.h>

#include "Plates/PlateOutline.h"
#include "SdkTestSupport.h"

using namespace VimoraNumbers;

namespace {

// A plate's size is measured by its outline: a finder's box a tenth too wide or too narrow must
// not carry over, whatever the body around the plate.
TEST(PlateOutline, HugsThePlateWhereverTheFindersBoxIs)
{
    struct Case {
        const char* what;
        const char* country;
        int body;          // grey level of the vehicle around the plate
        float widthShare;  // the finder's box width over the plate's
        float heightShare; // and its height over the plate's
        float shift;       // the box's centre off the plate's, a share of its width
    };
    const std::vector<Case> cases = {
        {"box too wide", "Germany", 100, 1.12f, 1.3f, 0},
        {"box too narrow", "France", 100, 0.88f, 1.2f, 0},
        {"box off to one side", "Poland", 100, 1.0f, 1.3f, 0.05f},
        // On a dark body the European strip is dark too, yet it is part of the plate.
        {"European plate on a black body", "Spain", 20, 1.1f, 1.3f, 0},
        // On a white body only the plate's thin border tells where it ends.
        {"white body", "Germany", 235, 0.9f, 1.3f, 0},
        {"Russian, dark body", "Russia", 40, 1.1f, 1.25f, -0.03f},
        {"Mercosur, its band on top", "Brazil", 60, 0.9f, 1.3f, 0},
        {"North American", "USA", 120, 1.1f, 1.25f, 0},
    };
    for (const auto& c : cases) {
        std::mt19937 rng(5);
        const auto plate = SceneGen::RandomPlate(rng, c.country);
        cv::Mat bgr(720, 1280, CV_8UC3, cv::Scalar(c.body, c.body, c.body));
        cv::Rect where;
        const cv::Mat scene = SdkTest::SceneWithPlate(plate, {1280, 720}, {600, 400}, 90, &where);
        scene(where).copyTo(bgr(where));
        cv::Mat grey;
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        // Pixel centres are whole numbers: the plate's edges lie half a pixel outside its outer pixels.
        const float left = where.x - 0.5f, right = where.x + where.width - 0.5f;
        const float top = where.y - 0.5f, bottom = where.y + where.height - 0.5f;
        const float w = c.widthShare * where.width, h = c.heightShare * where.height;
        const cv::Rect2f box((left + right) / 2 + c.shift * where.width - w / 2, (top + bottom) / 2 - h / 2, w, h);
        const auto outline = Internal::PlateOutline(grey, box);
        ASSERT_TRUE(outline) << c.what;
        // The width tells the plate's distance: a fiftieth of it. The height only has to tell the
        // plate's shape, and a band the colour of the body may hide its top.
        EXPECT_NEAR((*outline)[0].x, left, 0.02 * where.width) << c.what;
        EXPECT_NEAR((*outline)[1].x, right, 0.02 * where.width) << c.what;
        EXPECT_NEAR((*outline)[0].y, top, 0.1 * where.height) << c.what;
        EXPECT_NEAR((*outline)[2].y, bottom, 0.1 * where.height) << c.what;
    }
}

TEST(PlateOutline, NoneWhereThereIsNothingToLookAround)
{
    std::mt19937 rng(5);
    const auto plate = SceneGen::RandomPlate(rng, "Germany");
    cv::Rect where;
    const cv::Mat bgr = SdkTest::SceneWithPlate(plate, {1280, 720}, {0, 300}, 90, &where);
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    // Cut by the frame's edge: the left side cannot be told from the frame's.
    EXPECT_FALSE(Internal::PlateOutline(grey, cv::Rect2f(where)));
    // A plain patch has no edges.
    EXPECT_FALSE(Internal::PlateOutline(grey, cv::Rect2f(600, 100, 90, 25)));
    // Too small to have sides to find.
    EXPECT_FALSE(Internal::PlateOutline(grey, cv::Rect2f(20, 305, 8, 4)));
}

} // namespace
