/*
 * Draws text as tightly cropped grey masks, in outline fonts found on the machine or else in
 * OpenCV's built-in Hershey fonts. The constructor fixes which of the two sets is used, Count
 * gives its size, and Ink maps a font number onto it. Both branches of Ink draw on an oversized
 * canvas and share the final crop, so their exact text position does not matter.
 */
#include "FontBook.h"

#include <algorithm>
#include <filesystem>

#include <opencv2/imgproc.hpp>

namespace SceneGen {

namespace {

// A fixed list in a fixed order: the same seed must pick the same faces everywhere.
const char* const outlinePaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSerif.ttf",
};

const int hersheyFonts[] = {cv::FONT_HERSHEY_SIMPLEX, cv::FONT_HERSHEY_DUPLEX, cv::FONT_HERSHEY_COMPLEX,
                            cv::FONT_HERSHEY_TRIPLEX, cv::FONT_HERSHEY_PLAIN};

} // namespace

FontBook::FontBook()
{
    for (const char* path : outlinePaths) {
        std::error_code error;
        // The error_code overload reports a path that cannot be examined as false instead of
        // throwing.
        if (!std::filesystem::is_regular_file(path, error))
            continue;
        try {
            auto face = cv::freetype::createFreeType2();
            face->loadFontData(path, 0);
            // Font numbers follow the faces that loaded, so a missing file shifts those after it
            // down by one.
            outlines.push_back(face);
        } catch (const cv::Exception&) {
            // An unreadable face is left out; the others still serve.
        }
    }
}

// Never 0, because the Hershey list stands in for an empty one; Ink relies on this for its modulo.
int FontBook::Count() const
{
    return outlines.empty() ? static_cast<int>(std::size(hersheyFonts)) : static_cast<int>(outlines.size());
}

cv::Mat FontBook::Ink(const std::string& text, int font, int pixelHeight) const
{
    pixelHeight = std::max(8, pixelHeight);
    // Wraps any ordinary number into range: with five fonts, both 12 and -7 select font 2.
    font = std::abs(font) % Count();
    cv::Mat canvas;
    if (!outlines.empty()) {
        int baseline = 0;
        const cv::Size size = outlines[font]->getTextSize(text, pixelHeight, -1, &baseline);
        // Spare room for strokes that reach outside the measured box; a height of 40 gives 24
        // pixels on each side.
        const int margin = pixelHeight / 2 + 4;
        canvas = cv::Mat::zeros(size.height + baseline + 2 * margin + pixelHeight, size.width + 2 * margin, CV_8UC3);
        outlines[font]->putText(canvas, text, {margin, margin + pixelHeight}, pixelHeight, cv::Scalar::all(255), -1,
                                cv::LINE_AA, false);
    } else {
        const double scale = cv::getFontScaleFromHeight(hersheyFonts[font], pixelHeight);
        const int thickness = std::max(1, pixelHeight / 10);
        int baseline = 0;
        const cv::Size size = cv::getTextSize(text, hersheyFonts[font], scale, thickness, &baseline);
        const int margin = pixelHeight / 2 + thickness + 4;
        canvas = cv::Mat::zeros(size.height + baseline + 2 * margin, size.width + 2 * margin, CV_8UC3);
        // The origin is the left end of the baseline, hence the text height added to the top
        // margin.
        cv::putText(canvas, text, {margin, margin + size.height}, hersheyFonts[font], scale, cv::Scalar::all(255),
                    thickness, cv::LINE_AA);
    }
    cv::Mat grey;
    cv::cvtColor(canvas, grey, cv::COLOR_BGR2GRAY);
    // Faint anti-aliased edges count as ink too. Text without ink, such as a space, gives an empty
    // Mat, which callers must expect.
    const cv::Rect inked = cv::boundingRect(grey > 0);
    // The clone gives the result its own pixels, so the larger canvas can be freed.
    return inked.empty() ? cv::Mat() : grey(inked).clone();
}

} // namespace SceneGen
