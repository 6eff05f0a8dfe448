#include <cctype>
#include <map>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "SceneGen/PlateRenderer.h"

namespace {

cv::Mat Grey(const cv::Mat& bgr)
{
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// US plates come in many state designs; on every one the characters are the plate's text (letters and digits, nothing
// of the state or slogan) and are dark on whatever lies behind them, so that a grey-level reader sees them.
TEST(UsPlates, EveryStateDesignKeepsDarkCharactersOnALightField)
{
    std::mt19937 rng(2024);
    std::map<std::string, SceneGen::PlateSpec> byState;
    for (int i = 0; i < 300; ++i) {
        const auto plate = SceneGen::RandomPlate(rng, "USA");
        ASSERT_EQ(plate.display, plate.text);
        ASSERT_EQ(plate.text.size(), 7u);
        for (char c : plate.text)
            ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
                << plate.text;
        byState.emplace(plate.region, plate);
    }
    ASSERT_GE(byState.size(), 6u);

    for (const auto& [state, plate] : byState) {
        SCOPED_TRACE(state + " " + plate.text);
        auto blank = plate;
        blank.display.clear();
        const cv::Mat with = Grey(SceneGen::RenderPlate(plate, 1.0));
        const cv::Mat without = Grey(SceneGen::RenderPlate(blank, 1.0));
        ASSERT_EQ(with.size(), without.size());
        // Stroke cores: where the characters changed the picture most.
        cv::Mat change;
        cv::absdiff(with, without, change);
        const cv::Mat strokes = change > 40;
        const double inked = cv::countNonZero(strokes) / static_cast<double>(with.total());
        EXPECT_GT(inked, 0.08);
        EXPECT_LT(inked, 0.45);
        const double ink = cv::mean(with, strokes)[0], field = cv::mean(without, strokes)[0];
        EXPECT_LT(ink, 100);
        EXPECT_GT(field - ink, 90);
    }
}

} // namespace
