/*
 * Paints flat colours, lettering and noise into two matrices of equal size, one for colour and one
 * for opacity, both zero at first. Coordinates arrive in metres and go through Pixel, which scales
 * each axis by its own resolution and flips v, because row 0 is the top. The shape fills replace
 * the colour below them, while Text and Over mix with it through Blend. Order matters: Grain and
 * Cut act on what has been painted so far and leave later paint untouched.
 */
#include "Sheet.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace SceneGen {

namespace {

// Straight (not premultiplied) colour with its opacity, covered by src of opacity a.
void Blend(cv::Vec3b& px, uint8_t& op, const cv::Vec3b& src, int a)
{
    // The part of the old paint that still shows through src. With op 100 and a 128 it is 49 and
    // total is 177, so a channel of 50 under a source of 200 becomes (200 * 128 + 50 * 49) / 177 =
    // 158. Since below is at most 255 - a, total stays within a byte.
    const int below = op * (255 - a) / 255;
    const int total = a + below;
    // Nothing is visible in either layer, and the average below would divide by zero.
    if (total == 0)
        return;
    for (int c = 0; c < 3; ++c)
        px[c] = static_cast<uint8_t>((src[c] * a + px[c] * below) / total);
    op = static_cast<uint8_t>(total);
}

} // namespace

Sheet::Sheet(double widthM, double heightM, double pixelsPerMetreU, double pixelsPerMetreV)
    : width(widthM), height(heightM), perU(pixelsPerMetreU), perV(pixelsPerMetreV)
{
    // Rounded up so that a part pixel still gets a column, and at least 1 so that the matrices
    // have content: 0.13 m at 50 pixels per metre is 6.5, which gives 7 columns.
    const int cols = std::max(1, static_cast<int>(std::ceil(width * perU)));
    const int rows = std::max(1, static_cast<int>(std::ceil(height * perV)));
    colour = cv::Mat::zeros(rows, cols, CV_8UC3);
    opacity = cv::Mat::zeros(rows, cols, CV_8U);
}

cv::Point Sheet::Pixel(cv::Point2d at) const
{
    return {static_cast<int>(std::lround(at.x * perU)), static_cast<int>(std::lround((height - at.y) * perV))};
}

cv::Rect Sheet::Pixels(double u0, double v0, double u1, double v1) const
{
    // The corners may come in either order. The larger v belongs to the top left corner because
    // rows count downwards.
    const cv::Point a = Pixel({std::min(u0, u1), std::max(v0, v1)});
    const cv::Point b = Pixel({std::max(u0, u1), std::min(v0, v1)});
    // Anything thinner than a pixel still covers one: thin bars must not vanish.
    return cv::Rect(a, cv::Point(std::max(b.x, a.x + 1), std::max(b.y, a.y + 1))) &
           cv::Rect(0, 0, colour.cols, colour.rows);
}

void Sheet::Fill(double u0, double v0, double u1, double v1, cv::Scalar bgr)
{
    const cv::Rect r = Pixels(u0, v0, u1, v1);
    // A rectangle wholly outside the sheet is clipped to nothing, so callers may draw past the
    // edges.
    if (r.empty())
        return;
    colour(r).setTo(bgr);
    opacity(r).setTo(255);
}

void Sheet::FillPolygon(const std::vector<cv::Point2d>& points, cv::Scalar bgr)
{
    std::vector<cv::Point> px;
    for (const auto& p : points)
        px.push_back(Pixel(p));
    // Colour without smoothing: smoothing would mix in the black of transparent pixels.
    cv::fillPoly(colour, std::vector<std::vector<cv::Point>>{px}, bgr);
    cv::fillPoly(opacity, std::vector<std::vector<cv::Point>>{px}, cv::Scalar(255), cv::LINE_AA);
}

void Sheet::FillEllipse(cv::Point2d centre, cv::Size2d radii, cv::Scalar bgr)
{
    const cv::Size axes(std::max(1, static_cast<int>(std::lround(radii.width * perU))),
                        std::max(1, static_cast<int>(std::lround(radii.height * perV))));
    cv::ellipse(colour, Pixel(centre), axes, 0, 0, 360, bgr, cv::FILLED);
    cv::ellipse(opacity, Pixel(centre), axes, 0, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
}

void Sheet::Text(const std::string& text, double u0, double v0, double u1, double v1, const FontBook& fonts, int font,
                 cv::Scalar bgr, int align)
{
    const cv::Rect box = Pixels(u0, v0, u1, v1);
    if (box.height < 2 || box.width < 2)
        return;
    // Drawn upright at a legible size, then squeezed to the sheet's own resolution.
    const cv::Mat ink = fonts.Ink(text, font, std::clamp(static_cast<int>(std::abs(v1 - v0) * perV), 16, 96));
    if (ink.empty())
        return;
    // The lettering takes the full box height and its width follows from the ink's proportions.
    // Ink of 320 by 64 pixels in a box 0.2 m high wants 1.0 m; if the box is 0.6 m wide, both
    // sides shrink by 0.6, to 0.6 by 0.12 m.
    const double heightM = std::abs(v1 - v0);
    double inkWidthM = heightM * ink.cols / ink.rows;
    double inkHeightM = heightM;
    if (inkWidthM > std::abs(u1 - u0)) {
        inkHeightM *= std::abs(u1 - u0) / inkWidthM;
        inkWidthM = std::abs(u1 - u0);
    }
    // Metres become pixels separately on each axis, which squeezes the letters when perU and perV
    // differ. Resizing needs at least one pixel each way.
    const cv::Size size(std::max(1, static_cast<int>(std::lround(inkWidthM * perU))),
                        std::max(1, static_cast<int>(std::lround(inkHeightM * perV))));
    cv::Mat fitted;
    cv::resize(ink, fitted, size, 0, 0, cv::INTER_AREA);
    const cv::Point origin(align < 0   ? box.x
                           : align > 0 ? box.x + box.width - size.width
                                       : box.x + (box.width - size.width) / 2,
                           box.y + (box.height - size.height) / 2);
    // The size comes from the box as asked for, while box is already clipped to the sheet, so the
    // lettering can stick out and has to be clipped too. Subtracting origin then finds the
    // matching part of the ink.
    const cv::Rect at = cv::Rect(origin, size) & cv::Rect(0, 0, colour.cols, colour.rows);
    if (at.empty())
        return;
    const cv::Mat alpha = fitted(at - origin);
    const cv::Vec3b paint(cv::saturate_cast<uint8_t>(bgr[0]), cv::saturate_cast<uint8_t>(bgr[1]),
                          cv::saturate_cast<uint8_t>(bgr[2]));
    for (int y = 0; y < at.height; ++y) {
        auto* px = colour.ptr<cv::Vec3b>(at.y + y) + at.x;
        auto* op = opacity.ptr<uint8_t>(at.y + y) + at.x;
        const auto* a = alpha.ptr<uint8_t>(y);
        for (int i = 0; i < at.width; ++i)
            Blend(px[i], op[i], paint, a[i]);
    }
}

void Sheet::Grain(cv::RNG& random, double amplitude, double grainM)
{
    // Noise drawn at the grain's own size and enlarged: a coarse texture, not pixel hiss. Eight-bit arithmetic: sheets
    // are large and this runs for most of them.
    const cv::Size coarse(std::clamp(static_cast<int>(width / grainM), 2, colour.cols),
                          std::clamp(static_cast<int>(height / grainM), 2, colour.rows));
    cv::Mat noise(coarse, CV_8U);
    // Bytes cannot hold negative noise, so it is centred on 128, which is taken off again below.
    // One value serves all three channels and shifts brightness: 140 adds 12, and sums outside 0
    // to 255 are clamped.
    random.fill(noise, cv::RNG::NORMAL, 128, amplitude);
    cv::Mat large;
    cv::resize(noise, large, colour.size(), 0, 0, cv::INTER_LINEAR);
    for (int y = 0; y < colour.rows; ++y) {
        auto* px = colour.ptr<cv::Vec3b>(y);
        const auto* n = large.ptr<uint8_t>(y);
        const auto* op = opacity.ptr<uint8_t>(y);
        for (int x = 0; x < colour.cols; ++x)
            if (op[x])
                for (int c = 0; c < 3; ++c)
                    px[x][c] = cv::saturate_cast<uint8_t>(px[x][c] + n[x] - 128);
    }
}

void Sheet::Over(const Sheet& top)
{
    // The rows are walked in step, so both sheets must have the same pixel size, not just the same
    // metres.
    CV_Assert(top.colour.size() == colour.size());
    for (int y = 0; y < colour.rows; ++y) {
        auto* px = colour.ptr<cv::Vec3b>(y);
        auto* op = opacity.ptr<uint8_t>(y);
        const auto* t = top.colour.ptr<cv::Vec3b>(y);
        const auto* a = top.opacity.ptr<uint8_t>(y);
        for (int x = 0; x < colour.cols; ++x)
            Blend(px[x], op[x], t[x], a[x]);
    }
}

void Sheet::Cut(const cv::Mat& mask)
{
    // Takes the lower value for each pixel: 255 in the mask keeps the opacity, 0 clears it. The
    // colour stays behind unseen.
    cv::min(opacity, mask, opacity);
}

} // namespace SceneGen
