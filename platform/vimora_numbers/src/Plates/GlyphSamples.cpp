#include "Plates/GlyphSamples.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include "Plates/CharacterClassifier.h"

namespace VimoraNumbers::Internal {

namespace {

constexpr int masterHeight = 64; // the height of a character drawn before damage

// Plates print plain upright faces, mostly sans-serif and often condensed; a few serif
// and monospaced faces cover the rest. Missing files only mean fewer faces.
const char* const outlineFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
    "/usr/share/fonts/truetype/freefont/FreeMonoBold.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSerifBold.ttf",
};

struct StrokeFace {
    int font;
    int thickness; // at a cap height of about 64 pixels
};

const StrokeFace strokeFaces[] = {
    {cv::FONT_HERSHEY_SIMPLEX, 5}, {cv::FONT_HERSHEY_SIMPLEX, 9}, {cv::FONT_HERSHEY_DUPLEX, 4},
    {cv::FONT_HERSHEY_DUPLEX, 8},  {cv::FONT_HERSHEY_TRIPLEX, 5}, {cv::FONT_HERSHEY_TRIPLEX, 8},
    {cv::FONT_HERSHEY_COMPLEX, 6},
};

cv::Mat Crop(const cv::Mat& ink, int level = 100)
{
    const cv::Rect box = cv::boundingRect(ink > level);
    return box.empty() ? cv::Mat() : ink(box).clone();
}

// Grey master glyphs (ink 255 on 0) of every face for one symbol.
std::vector<cv::Mat> Masters(char symbol)
{
    std::vector<cv::Mat> out;
    const std::string text(1, symbol);
    for (const auto& face : strokeFaces) {
        int baseline = 0;
        const double scale = cv::getFontScaleFromHeight(face.font, masterHeight, face.thickness);
        const cv::Size size = cv::getTextSize(text, face.font, scale, face.thickness, &baseline);
        cv::Mat ink(size.height + baseline + 40, size.width + 40, CV_8U, cv::Scalar(0));
        cv::putText(ink, text, {20, 20 + size.height}, face.font, scale, cv::Scalar(255), face.thickness, cv::LINE_AA);
        if (auto glyph = Crop(ink); !glyph.empty())
            out.push_back(glyph);
    }
    for (const char* path : outlineFonts) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            continue;
        try {
            static thread_local std::vector<std::pair<std::string, cv::Ptr<cv::freetype::FreeType2>>> loaded;
            cv::Ptr<cv::freetype::FreeType2> renderer;
            for (const auto& [p, r] : loaded)
                if (p == path)
                    renderer = r;
            if (!renderer) {
                renderer = cv::freetype::createFreeType2();
                renderer->loadFontData(path, 0);
                loaded.emplace_back(path, renderer);
            }
            cv::Mat colour(160, 160, CV_8UC3, cv::Scalar::all(0)), ink; // the renderer draws in colour only
            renderer->putText(colour, text, {30, 130}, 90, cv::Scalar::all(255), -1, cv::LINE_AA, true);
            cv::cvtColor(colour, ink, cv::COLOR_BGR2GRAY);
            if (auto glyph = Crop(ink); !glyph.empty()) {
                const double s = static_cast<double>(masterHeight) / glyph.rows;
                cv::resize(glyph, glyph, {std::max(1, static_cast<int>(glyph.cols * s + 0.5)), masterHeight}, 0, 0,
                           cv::INTER_AREA);
                out.push_back(glyph);
            }
        } catch (const cv::Exception&) {
            // An unreadable font only means one face fewer.
        }
    }
    return out;
}

double Uniform(std::mt19937& rng, double a, double b)
{
    return std::uniform_real_distribution<double>(a, b)(rng);
}

bool Chance(std::mt19937& rng, double p)
{
    return Uniform(rng, 0, 1) < p;
}

// One damaged binary copy of a master glyph, cropped to its ink like a blob the reader cuts.
cv::Mat Damage(const cv::Mat& master, std::mt19937& rng)
{
    // Geometry: width, shear and a small turn, about the glyph's centre.
    const double widthScale = Uniform(rng, 0.78, 1.22);
    const double shear = Uniform(rng, -0.12, 0.12);
    const double turn = Uniform(rng, -4, 4) * CV_PI / 180;
    const int pad = masterHeight / 2;
    cv::Mat padded;
    cv::copyMakeBorder(master, padded, pad, pad, pad, pad, cv::BORDER_CONSTANT, cv::Scalar(0));
    const cv::Point2d c(padded.cols / 2.0, padded.rows / 2.0);
    const double ca = std::cos(turn), sa = std::sin(turn);
    // x' = R * Shear * Scale * (x - c) + c
    const cv::Matx22d m = cv::Matx22d(ca, -sa, sa, ca) * cv::Matx22d(1, shear, 0, 1) * cv::Matx22d(widthScale, 0, 0, 1);
    const cv::Vec2d t = cv::Vec2d(c.x, c.y) - m * cv::Vec2d(c.x, c.y);
    const cv::Mat affine = (cv::Mat_<double>(2, 3) << m(0, 0), m(0, 1), t[0], m(1, 0), m(1, 1), t[1]);
    cv::Mat warped;
    cv::warpAffine(padded, warped, affine, padded.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));

    // Stroke weight.
    const int grow = static_cast<int>(std::lround(Uniform(rng, -3.4, 3.4)));
    if (grow != 0) {
        const int k = 2 * std::abs(grow) + 1;
        const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, {k, k});
        if (grow > 0)
            cv::dilate(warped, warped, kernel);
        else
            cv::erode(warped, warped, kernel);
    }
    cv::Mat glyph = Crop(warped);
    if (glyph.empty())
        return {};

    // The camera: few pixels, blur and noise; then our scaling up and thresholding.
    const int lowHeight = static_cast<int>(Uniform(rng, 9, 40));
    const double low = static_cast<double>(lowHeight) / glyph.rows;
    cv::Mat small, grey;
    cv::copyMakeBorder(glyph, glyph, 4, 4, 4, 4, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::resize(glyph, small, {}, low, low, cv::INTER_AREA);
    if (Chance(rng, 0.5))
        cv::GaussianBlur(small, small, {0, 0}, Uniform(rng, 0.3, 0.9));
    cv::Mat noise(small.size(), CV_16S);
    cv::RNG noiseSource(rng()); // not OpenCV's shared generator: the same seed gives the same glyphs
    noiseSource.fill(noise, cv::RNG::NORMAL, 0, Uniform(rng, 0, 25));
    small.convertTo(grey, CV_16S, Uniform(rng, 0.5, 1.0));
    grey += noise;
    grey.convertTo(small, CV_8U);
    const int workHeight = std::max(lowHeight, static_cast<int>(Uniform(rng, 18, 48)));
    const double up = static_cast<double>(workHeight) / lowHeight;
    cv::resize(small, grey, {}, up, up, cv::INTER_CUBIC);
    double top = 0;
    cv::minMaxLoc(grey, nullptr, &top);
    cv::Mat binary = grey > top * Uniform(rng, 0.35, 0.65);
    binary = Crop(binary, 0);
    if (binary.empty())
        return {};

    // A glyph cut at an edge of the plate or by the plate's frame.
    if (Chance(rng, 0.12) && binary.rows > 8 && binary.cols > 4) {
        const int side = std::uniform_int_distribution<int>(0, 3)(rng);
        const double cut = Uniform(rng, 0.04, 0.12);
        cv::Rect keep(0, 0, binary.cols, binary.rows);
        const int dy = std::max(1, static_cast<int>(binary.rows * cut));
        const int dx = std::max(1, static_cast<int>(binary.cols * cut));
        if (side == 0)
            keep.y += dy, keep.height -= dy;
        else if (side == 1)
            keep.height -= dy;
        else if (side == 2)
            keep.x += dx, keep.width -= dx;
        else
            keep.width -= dx;
        binary = Crop(binary(keep), 0);
    }
    return binary;
}

// A "1" whose flag and foot are lost in thresholding, or printed without them, is a plain
// bar like the "I" of sans faces: teach the bar as both, so the lead between them stays
// small and the plate's format, not the shape, picks one.
std::vector<cv::Mat> MastersToLearn(char symbol)
{
    auto masters = Masters(symbol);
    if (symbol == '1')
        for (auto& bar : Masters('I'))
            if (bar.cols < bar.rows / 4)
                masters.push_back(std::move(bar));
    return masters;
}

} // namespace

void GlyphSamples::Generate(const Sink& sink, int variants, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int s = 0; s < symbolCount; ++s)
        for (const auto& master : MastersToLearn(plateSymbols[s]))
            for (int v = 0; v < variants; ++v)
                if (const cv::Mat glyph = Damage(master, rng); !glyph.empty())
                    sink(glyph, s);
}

void GlyphSamples::GenerateClean(const Sink& sink)
{
    for (int s = 0; s < symbolCount; ++s)
        for (const auto& master : Masters(plateSymbols[s]))
            sink(master > 100, s);
}

} // namespace VimoraNumbers::Internal
