/*
 * Holds the table of US plate looks, picks one from the plate's text and paints its background.
 * The picker returns an index into the table, and the painter takes the chosen entry, lays a
 * vertical colour gradient and puts the entry's picture over it. State name, slogan and characters
 * are not drawn here, so they have to be added after the background.
 */
#include "UsPlateDesigns.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace SceneGen {

// The table is built on the first call and lives until the program ends, so references to its
// entries stay valid. Designs with a band use a near-white state ink because the name sits on the
// coloured stripe. Adding, removing or reordering rows changes which design a given text gets.
const std::vector<UsPlateDesign>& UsPlateDesigns()
{
    using S = UsPlateScene;
    constexpr int scriptFont = cv::FONT_HERSHEY_SCRIPT_COMPLEX;
    // One state a line reads better than one field a line.
    // clang-format off
    static const std::vector<UsPlateDesign> designs = {
        // state, slogan, top, bottom, characters, state ink, slogan ink, scene, scene colour, state font
        {"CALIFORNIA", "", {240, 240, 240}, {228, 228, 228}, {110, 30, 20}, {40, 40, 200}, {}, S::None, {}, scriptFont},
        {"TEXAS", "THE LONE STAR STATE", {245, 245, 245}, {205, 215, 225}, {25, 25, 25}, {245, 245, 245}, {100, 40, 20}, S::Band, {150, 90, 30}, cv::FONT_HERSHEY_TRIPLEX},
        {"ARIZONA", "GRAND CANYON STATE", {235, 215, 190}, {150, 200, 245}, {40, 30, 120}, {40, 30, 120}, {40, 30, 120}, S::Mountains, {110, 150, 215}, cv::FONT_HERSHEY_DUPLEX},
        {"COLORADO", "", {245, 245, 245}, {235, 240, 240}, {30, 80, 20}, {245, 245, 245}, {}, S::Band, {40, 100, 30}, cv::FONT_HERSHEY_SIMPLEX},
        {"FLORIDA", "SUNSHINE STATE", {240, 245, 240}, {225, 240, 225}, {40, 90, 10}, {30, 110, 220}, {30, 110, 220}, S::Sun, {60, 170, 250}, cv::FONT_HERSHEY_COMPLEX},
        {"NEW YORK", "EMPIRE STATE", {235, 240, 245}, {110, 200, 240}, {120, 50, 10}, {245, 245, 245}, {120, 50, 10}, S::Band, {140, 70, 20}, cv::FONT_HERSHEY_DUPLEX},
        {"OREGON", "", {245, 230, 215}, {235, 240, 240}, {120, 50, 20}, {120, 50, 20}, {}, S::Mountains, {90, 140, 70}, cv::FONT_HERSHEY_TRIPLEX},
        {"OHIO", "BIRTHPLACE OF AVIATION", {245, 245, 245}, {190, 200, 245}, {30, 30, 140}, {30, 30, 140}, {30, 30, 140}, S::Waves, {200, 210, 250}, cv::FONT_HERSHEY_SIMPLEX},
        {"NEVADA", "THE SILVER STATE", {250, 235, 215}, {245, 245, 245}, {130, 40, 20}, {130, 40, 20}, {130, 40, 20}, S::Mountains, {170, 150, 120}, cv::FONT_HERSHEY_COMPLEX},
        {"GEORGIA", "PEACH STATE", {245, 245, 245}, {200, 225, 250}, {15, 15, 15}, {20, 20, 20}, {20, 20, 20}, S::Sun, {120, 170, 250}, cv::FONT_HERSHEY_TRIPLEX},
    };
    // clang-format on
    return designs;
}

int UsPlateDesignFor(const std::string& text)
{
    // Unsigned 32-bit arithmetic wraps by definition. For "A" the hash is 3289118412, which modulo
    // the ten designs gives index 2, ARIZONA.
    uint32_t hash = 2166136261u; // FNV-1a: the same everywhere, unlike std::hash
    // Read as unsigned char, or bytes above 127 would be sign-extended where char is signed and
    // give another hash.
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return static_cast<int>(hash % UsPlateDesigns().size());
}

void PaintUsPlateBackground(cv::Mat& plate, const UsPlateDesign& design)
{
    const int w = plate.cols, h = plate.rows;
    for (int y = 0; y < h; ++y) {
        // Runs from 0 on the first row to 1 on the last; a plate one row high would otherwise
        // divide zero by zero.
        const double t = h > 1 ? static_cast<double>(y) / (h - 1) : 0;
        plate.row(y).setTo(design.top * (1 - t) + design.bottom * t);
    }
    switch (design.scene) {
    case UsPlateScene::None:
        break;
    case UsPlateScene::Band:
        // A stripe along the top edge, under the state name.
        cv::rectangle(plate, cv::Rect(0, 0, w, h * 23 / 100), design.sceneColour, cv::FILLED);
        break;
    case UsPlateScene::Mountains: {
        // Peaks along the bottom edge, pale enough to leave the characters readable.
        std::vector<cv::Point> ridge = {{0, h}};
        const int peaks = 5;
        for (int i = 0; i <= 2 * peaks; ++i) {
            const int x = w * i / (2 * peaks);
            // Even points are valleys at 90% of the height, odd ones peaks of varying height: on a
            // plate 100 high the five peaks lie at y 78, 72, 84, 78 and 72.
            const int y = i % 2 ? h * (72 + 6 * (i % 3)) / 100 : h * 90 / 100;
            ridge.emplace_back(x, y);
        }
        ridge.emplace_back(w, h);
        cv::fillPoly(plate, std::vector<std::vector<cv::Point>>{ridge}, design.sceneColour, cv::LINE_AA);
        break;
    }
    case UsPlateScene::Waves:
        for (int band = 0; band < 2; ++band) {
            std::vector<cv::Point> wave;
            // The step is at least 1, since w / 40 is zero on plates narrower than 40 pixels and
            // the loop would never end.
            for (int x = 0; x <= w; x += std::max(1, w / 40))
                wave.emplace_back(
                    x, static_cast<int>(h * (0.86 - 0.07 * band) + h * 0.03 * std::sin(x * 6.0 * CV_PI / w)));
            wave.emplace_back(w, h);
            wave.emplace_back(0, h);
            cv::fillPoly(plate, std::vector<std::vector<cv::Point>>{wave}, design.sceneColour * (1 - 0.08 * band),
                         cv::LINE_AA);
        }
        break;
    case UsPlateScene::Sun:
        // A setting sun in the middle, behind the characters but light.
        cv::circle(plate, {w / 2, h * 62 / 100}, h * 30 / 100, design.sceneColour, cv::FILLED, cv::LINE_AA);
        cv::rectangle(plate, cv::Rect(0, h * 80 / 100, w, h), design.bottom, cv::FILLED);
        break;
    }
}

} // namespace SceneGen
