/*
 * Invents random registration plates and draws them as 8-bit BGR pictures. RandomPlate fills a
 * PlateSpec with the bare text, a display form with separators and a region mark, and RenderPlate
 * turns that spec into an image without drawing any random numbers. Inside RenderPlate each line
 * of text goes through drawRow, which splits it into groups and hands each group to DrawTextInBox.
 * All chance comes from the caller's generator, so adding or moving a draw changes this plate and
 * whatever the caller draws afterwards. PlateSizeMm gives the real size that sets the proportions
 * of the picture.
 */
#include "SceneGen/PlateRenderer.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "UsPlateDesigns.h"

namespace SceneGen {

namespace {

const std::string latin = "ABCDEFGHJKLMNPRSTUVWXYZ";
const std::string cyrillicTwins = "ABEKMHOPCTYX"; // Latin letters that look like the Cyrillic plate letters
const std::string spanishLetters = "BCDFGHJKLMNPRSTVWXYZ";
const std::string frenchLetters = "ABCDEFGHJKLMNPQRSTVWXYZ";

// The set must not be empty, because size() - 1 would wrap round to a huge index. Repeat checks
// for that before it calls this.
char Pick(std::mt19937& rng, const std::string& set)
{
    return set[std::uniform_int_distribution<std::size_t>(0, set.size() - 1)(rng)];
}

char Digit(std::mt19937& rng)
{
    return static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(rng));
}

// An empty set stands for digits, so Repeat(rng, 3, "") may give "407". Each character costs one
// draw, and a count of zero returns an empty string.
std::string Repeat(std::mt19937& rng, int count, const std::string& set)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += set.empty() ? Digit(rng) : Pick(rng, set);
    return s;
}

int Between(std::mt19937& rng, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(rng);
}

// Draws text so that its ink fills the box exactly, in the given colour.
void DrawTextInBox(cv::Mat& canvas, const std::string& text, cv::Rect box, int font, double strokeRatio,
                   cv::Scalar colour)
{
    if (text.empty() || box.width <= 0 || box.height <= 0)
        return;
    // The text is first drawn at a fixed large scale and then resized to the box, so the stroke
    // keeps its share of the letter height whatever the size of the box.
    const double scale = 4.0;
    int baseline = 0;
    // The height of a capital is measured with the thinnest stroke, so that strokeRatio is a share
    // of the letter itself: a height of 100 and a ratio of 0.12 give strokes 12 thick.
    const int capHeight = cv::getTextSize("H", font, scale, 1, &baseline).height;
    const int thickness = std::max(1, static_cast<int>(std::lround(capHeight * strokeRatio)));
    const cv::Size size = cv::getTextSize(text, font, scale, thickness, &baseline);
    // Twenty pixels and half a stroke are left on each side, and the baseline adds room for
    // descenders. Without the margin thick strokes would be cut off and the ink box below would be
    // too small.
    cv::Mat ink(size.height + baseline + 40 + thickness, size.width + 40 + thickness, CV_8U, cv::Scalar(0));
    cv::putText(ink, text, {20 + thickness / 2, 20 + size.height + thickness / 2}, font, scale, cv::Scalar(255),
                thickness, cv::LINE_AA);
    // Only pixels brighter than 40 of 255 count as ink, so the faint fringe of the smoothed edges
    // does not widen the box.
    const cv::Rect inkBox = cv::boundingRect(ink > 40);
    if (inkBox.empty())
        return;
    cv::Mat fitted;
    // Width and height are stretched independently, so the caller must pass a box with sensible
    // proportions; drawRow gets them from NaturalWidth.
    cv::resize(ink(inkBox), fitted, box.size(), 0, 0, cv::INTER_AREA);
    // Clipping comes after the resize, so text running past the right or bottom edge is cut off
    // there instead of being squeezed into what is left.
    box &= cv::Rect(0, 0, canvas.cols, canvas.rows);
    fitted = fitted(cv::Rect(0, 0, box.width, box.height));
    cv::Mat region = canvas(box);
    for (int y = 0; y < region.rows; ++y) {
        auto* px = region.ptr<cv::Vec3b>(y);
        const auto* a = fitted.ptr<uint8_t>(y);
        for (int x = 0; x < region.cols; ++x) {
            const double alpha = a[x] / 255.0;
            for (int c = 0; c < 3; ++c)
                px[x][c] = cv::saturate_cast<uint8_t>(px[x][c] * (1 - alpha) + colour[c] * alpha);
        }
    }
}

// Natural width of text drawn with the given ink height.
int NaturalWidth(const std::string& text, int font, int height)
{
    int baseline = 0;
    // Measured at scale 1 and scaled in proportion: text reported as 60 wide and 20 high needs a
    // width of 120 at a height of 40.
    const cv::Size size = cv::getTextSize(text, font, 1.0, 1, &baseline);
    // Hershey capitals are about as tall as the reported height.
    return static_cast<int>(size.width * static_cast<double>(height) / std::max(1, size.height));
}

} // namespace

// These names are the ones RandomPlate compares against, so the spelling must agree in both
// places. The scene generator uses the whole list when its configuration names no country.
const std::vector<std::string>& PlateCountries()
{
    static const std::vector<std::string> countries = {"Russia", "Germany",     "France", "Poland",
                                                       "Spain",  "Netherlands", "USA",    "Brazil"};
    return countries;
}

// Width and height in millimetres. Russian and European plates share the default of 520 by 112.
cv::Size2f PlateSizeMm(PlateStyle style)
{
    switch (style) {
    case PlateStyle::Usa:
        return {305, 152};
    case PlateStyle::Brazil:
        return {400, 130};
    default:
        return {520, 112};
    }
}

// In the result, text holds the characters without separators, display holds what is drawn in the
// main row, and region holds what is drawn apart from it.
PlateSpec RandomPlate(std::mt19937& rng, const std::string& country)
{
    static const int fonts[] = {cv::FONT_HERSHEY_SIMPLEX, cv::FONT_HERSHEY_DUPLEX, cv::FONT_HERSHEY_TRIPLEX};
    PlateSpec p;
    p.country = country;
    p.font = fonts[Between(rng, 0, 2)];
    p.strokeRatio = std::uniform_real_distribution<double>(0.09, 0.16)(rng);
    if (country == "Russia") {
        p.style = PlateStyle::Russia;
        const std::string main =
            std::string(1, Pick(rng, cyrillicTwins)) + Repeat(rng, 3, "") + Repeat(rng, 2, cyrillicTwins);
        // One plate in four gets a three-digit region from 102 to 799, the others a two-digit one
        // from 10 to 99. It is joined to text but kept out of display, because RenderPlate draws
        // it in a field of its own.
        p.region =
            Between(rng, 0, 3) == 0 ? std::to_string(Between(rng, 102, 799)) : std::to_string(Between(rng, 10, 99));
        p.text = main + p.region;
        p.display = main;
    } else if (country == "USA") {
        p.style = PlateStyle::Usa;
        // The first digit is '1' plus 0 to 8, so it is never zero.
        p.text =
            std::string(1, static_cast<char>('1' + Between(rng, 0, 8))) + Repeat(rng, 3, latin) + Repeat(rng, 3, "");
        p.display = p.text;
        // The design follows from the text without a further draw. The state's name is stored
        // because RenderPlate finds the design again by comparing it.
        p.region = UsPlateDesigns()[UsPlateDesignFor(p.text)].state;
    } else if (country == "Brazil") {
        p.style = PlateStyle::Brazil;
        p.text = Repeat(rng, 3, latin) + Digit(rng) + Pick(rng, latin) + Repeat(rng, 2, "");
        p.display = p.text;
        p.region = "BRASIL";
    } else {
        p.style = PlateStyle::EuropeanUnion;
        if (country == "Germany") {
            // District, letters and number vary in length, and the number has no leading zeros.
            // "B", "MA" and 12 give the text "BMA12" and the display "B MA 12"; the text alone no
            // longer shows where the district ends.
            const std::string district = Repeat(rng, Between(rng, 1, 3), latin);
            const std::string letters = Repeat(rng, Between(rng, 1, 2), latin);
            const std::string number = std::to_string(Between(rng, 1, 9999));
            p.text = district + letters + number;
            p.display = district + " " + letters + " " + number;
            p.region = "D";
        } else if (country == "France") {
            const std::string a = Repeat(rng, 2, frenchLetters), b = Repeat(rng, 3, ""),
                              c = Repeat(rng, 2, frenchLetters);
            p.text = a + b + c;
            p.display = a + "-" + b + "-" + c;
            p.region = "F";
        } else if (country == "Poland") {
            const std::string a = Repeat(rng, 2, latin), b = Repeat(rng, 5, "");
            p.text = a + b;
            p.display = a + " " + b;
            p.region = "PL";
        } else if (country == "Spain") {
            const std::string a = Repeat(rng, 4, ""), b = Repeat(rng, 3, spanishLetters);
            p.text = a + b;
            p.display = a + " " + b;
            p.region = "E";
        } else { // Netherlands
            // Any country name not matched above also lands here, so the name is overwritten to
            // agree with the plate made. RenderPlate chooses the yellow ground by this name.
            p.country = "Netherlands";
            const std::string a = Repeat(rng, 2, ""), b = Repeat(rng, 3, "BDFGHJKLNPRSTVXZ"), c = Repeat(rng, 1, "");
            p.text = a + b + c;
            p.display = a + "-" + b + "-" + c;
            p.region = "NL";
        }
    }
    return p;
}

// The picture measures the plate's millimetres times pixelsPerMm, so 520 by 112 at 2 gives 1040 by
// 224. The layout below uses fractions of w and h and therefore holds at any scale.
cv::Mat RenderPlate(const PlateSpec& design, double pixelsPerMm)
{
    const cv::Size2f mm = PlateSizeMm(design.style);
    const int w = std::max(8, static_cast<int>(mm.width * pixelsPerMm));
    const int h = std::max(4, static_cast<int>(mm.height * pixelsPerMm));
    const cv::Scalar ink(25, 25, 25);
    cv::Mat plate(h, w, CV_8UC3,
                  design.style == PlateStyle::EuropeanUnion && design.country == "Netherlands"
                      ? cv::Scalar(40, 200, 235)
                      : cv::Scalar(235, 235, 235));
    const int border = std::max(1, h / 30);
    cv::rectangle(plate, {0, 0, w, h}, ink, border);

    // Centres one line of text in the area. inkHeight fixes the height of the letters, and only
    // the width gives way when the line is too long.
    const auto drawRow = [&](const std::string& text, cv::Rect area, int inkHeight, cv::Scalar colour, int font) {
        // Characters are spread evenly; separators become gaps.
        std::vector<std::string> groups;
        std::string group;
        for (char c : text) {
            if (c == ' ' || c == '-') {
                // Empty groups are dropped, so leading or doubled separators add no extra gap.
                if (!group.empty())
                    groups.push_back(group);
                group.clear();
            } else {
                group += c;
            }
        }
        if (!group.empty())
            groups.push_back(group);
        const int gap = inkHeight / 3;
        int natural = 0;
        for (const auto& g : groups)
            natural += NaturalWidth(g, font, inkHeight);
        natural += gap * static_cast<int>(groups.size() - 1);
        // The row may shrink but never stretches: a natural width of 500 in an area of 400 gives
        // 0.8, while 300 stays at 1.0 and leaves 50 free on either side.
        const double squeeze = std::min(1.0, static_cast<double>(area.width) / std::max(1, natural));
        int x = area.x + (area.width - static_cast<int>(natural * squeeze)) / 2;
        const int y = area.y + (area.height - inkHeight) / 2;
        for (const auto& g : groups) {
            const int gw = static_cast<int>(NaturalWidth(g, font, inkHeight) * squeeze);
            DrawTextInBox(plate, g, {x, y, gw, inkHeight}, font, design.strokeRatio, colour);
            x += gw + static_cast<int>(gap * squeeze);
        }
    };

    switch (design.style) {
    case PlateStyle::Russia: {
        // The right-hand 22 percent is the region field, with the region number above and "RUS"
        // below; the main row gets the rest.
        const int regionWidth = w * 22 / 100;
        cv::line(plate, {w - regionWidth, 0}, {w - regionWidth, h}, ink, border);
        drawRow(design.display, {w / 30, 0, w - regionWidth - w / 15, h}, h * 62 / 100, ink, design.font);
        drawRow(design.region, {w - regionWidth + border * 2, h / 20, regionWidth - border * 4, h * 6 / 10},
                h * 48 / 100, ink, design.font);
        drawRow("RUS", {w - regionWidth + regionWidth / 3, h * 72 / 100, regionWidth / 3, h / 6}, h / 8, ink,
                design.font);
        break;
    }
    case PlateStyle::EuropeanUnion: {
        // The blue strip takes 9 percent of the width and carries a ring and the country letters.
        // The main row starts to the right of it.
        const int strip = w * 9 / 100;
        cv::rectangle(plate, {border, border, strip, h - 2 * border}, cv::Scalar(150, 50, 20), cv::FILLED);
        cv::circle(plate, {border + strip / 2, h * 35 / 100}, h / 7, cv::Scalar(30, 200, 230), std::max(1, h / 40));
        drawRow(design.region, {border + strip / 6, h * 62 / 100, strip * 2 / 3, h / 4}, h / 5,
                cv::Scalar(240, 240, 240), design.font);
        drawRow(design.display, {strip + w / 40, 0, w - strip - w / 20, h}, h * 66 / 100, ink, design.font);
        break;
    }
    case PlateStyle::Usa: {
        const auto& designs = UsPlateDesigns();
        const auto found = std::find_if(designs.begin(), designs.end(),
                                        [&](const UsPlateDesign& d) { return d.state == design.region; });
        // A region that matches no state falls back to the first design, so the list must hold at
        // least one.
        const UsPlateDesign& look = found != designs.end() ? *found : designs.front();
        PaintUsPlateBackground(plate, look);
        // The frame is drawn again after the background, this time in the colour of the design's
        // characters.
        cv::rectangle(plate, {0, 0, w, h}, look.characters, border);
        drawRow(look.state, {w / 4, h / 20, w / 2, h / 6}, h / 7, look.stateInk, look.stateFont);
        drawRow(design.display, {w / 14, h / 5, w - w / 7, h * 7 / 10}, h * 48 / 100, look.characters, design.font);
        // An empty slogan means the design has none, and the bottom line is left out.
        if (*look.slogan)
            drawRow(look.slogan, {w / 8, h * 83 / 100, w * 3 / 4, h / 10}, h / 14, look.sloganInk,
                    cv::FONT_HERSHEY_SIMPLEX);
        break;
    }
    case PlateStyle::Brazil: {
        // The band ends a little below 22 percent of the height and the number's area starts at 27
        // percent, so the two stay apart.
        cv::rectangle(plate, {border, border, w - 2 * border, h * 22 / 100}, cv::Scalar(160, 60, 20), cv::FILLED);
        drawRow(design.region, {w / 3, border + h / 30, w / 3, h / 7}, h / 8, cv::Scalar(245, 245, 245), design.font);
        drawRow(design.display, {w / 16, h * 27 / 100, w - w / 8, h * 66 / 100}, h * 52 / 100, ink, design.font);
        break;
    }
    }
    return plate;
}

} // namespace SceneGen
