/*
 * Paints single pieces of street furniture and the railings along the kerb. DrawFurniture picks a
 * painter by kind, and the painter describes its object in metres on a transparent sheet that
 * Board places facing the camera; Cabinet adds a side face along the road. DrawRailing works
 * differently, filling bars and posts straight onto the canvas and then laying a sheet with rails
 * and banners over them. Within a sheet later fills cover earlier ones, and pixels left unpainted
 * let the scene behind show through.
 */
#include "StreetFurniture.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <opencv2/imgproc.hpp>

#include "SignWords.h"
#include "SurfaceTextures.h"

namespace SceneGen {

namespace {

constexpr double pavementLevel = 0.12;

// Shared by the barriers and the railings, in blue, green, red order.
const cv::Scalar railPaints[] = {{120, 120, 115}, {40, 70, 35}, {225, 225, 225}, {30, 30, 30}, {40, 180, 230}};

template <std::size_t N> cv::Scalar Pick(StreetPainter& p, const cv::Scalar (&colours)[N])
{
    return colours[p.Between(0, static_cast<int>(N) - 1)];
}

// Runs draw at once, and only if the plane can be seen, so the callbacks may capture locals by
// reference. Random values drawn inside a callback are not used up for an object out of sight,
// whereas those drawn before the call are.
void Board(StreetPainter& p, double inner, double width, double base, double height, double z,
           const std::function<void(Sheet&)>& draw)
{
    const WorldPlane plane = p.FacingCamera(inner, width, base, z);
    if (!p.canvas.Sees(plane, width, height))
        return;
    Sheet s = p.canvas.SheetFor(plane, width, height);
    draw(s);
    p.canvas.Paint(plane, s);
}

void Lines(StreetPainter& p, Sheet& s, double u0, double v0, double u1, double v1, int count, cv::Scalar ink)
{
    // Each line fills three quarters of its step and leaves the rest as spacing. From 0.3 to 1.35
    // with 3 lines the step is 0.35, and the top line runs from about 1.05 to 1.315.
    const double step = (v1 - v0) / count;
    for (int i = 0; i < count; ++i) {
        const double top = v1 - i * step;
        const std::string line = i == 0 && p.Chance(0.5) ? ShopName(p.rng) : SignLine(p.rng);
        s.Text(line, u0, top - step * 0.85, u1, top - step * 0.1, p.fonts, p.Font(), ink);
    }
}

void Bollard(StreetPainter& p, const Furniture& f)
{
    Board(p, f.inner, 0.13, pavementLevel, 0.95, f.z, [&](Sheet& s) {
        s.Fill(0, 0, 0.13, 0.9, cv::Scalar(35, 35, 38));
        // Centred on the top edge of the body, so its upper half forms a rounded cap that ends at
        // the sheet's height of 0.95.
        s.FillEllipse({0.065, 0.9}, {0.065, 0.05}, cv::Scalar(45, 45, 48));
        s.Fill(0, 0.72, 0.13, 0.8, cv::Scalar(230, 235, 235));
        s.Fill(0.02, 0, 0.04, 0.9, cv::Scalar(70, 70, 75)); // highlight
    });
}

void SignPost(StreetPainter& p, const Furniture& f)
{
    const double plate = 0.5, pole = 0.06;
    Board(p, f.inner, plate, pavementLevel, 2.8, f.z, [&](Sheet& s) {
        // The sheet is as wide as the plate, and the thin pole runs up its middle. The plate is
        // painted later and covers the pole behind it.
        s.Fill(plate / 2 - pole / 2, 0, plate / 2 + pole / 2, 2.8, cv::Scalar(150, 150, 150));
        const bool parking = p.Chance(0.5);
        const cv::Scalar field = parking ? cv::Scalar(150, 70, 20) : cv::Scalar(240, 240, 240);
        const cv::Scalar ink = parking ? cv::Scalar(245, 245, 245) : cv::Scalar(25, 25, 25);
        // The plate is first filled with ink colour, then with the field 0.02 m smaller on each
        // side, which leaves a border.
        s.Fill(0, 1.0, plate, 1.65, ink);
        s.Fill(0.02, 1.02, plate - 0.02, 1.63, field);
        if (parking)
            s.Text("P", 0.1, 1.3, 0.4, 1.6, p.fonts, p.Font(), ink);
        else
            s.Text(SignLine(p.rng), 0.04, 1.38, plate - 0.04, 1.58, p.fonts, p.Font(), ink);
        // These two rows lie below both variants of the upper text, so they are shared.
        s.Text(SignLine(p.rng), 0.04, 1.16, plate - 0.04, 1.28, p.fonts, p.Font(), ink);
        s.Text(PlateLikeCode(p.rng), 0.04, 1.05, plate - 0.04, 1.14, p.fonts, p.Font(), ink);
    });
}

void ABoard(StreetPainter& p, const Furniture& f)
{
    const double width = 0.6, height = 0.95;
    Board(p, f.inner, width, pavementLevel, height, f.z, [&](Sheet& s) {
        const cv::Scalar wood(40, 70, 110);
        // The sides reach the ground while the board starts at 0.15, so the gap between the feet
        // stays transparent.
        s.Fill(0, 0, 0.04, height, wood);
        s.Fill(width - 0.04, 0, width, height, wood);
        s.Fill(0, 0.15, width, height, wood);
        const bool chalk = p.Chance(0.6);
        s.Fill(0.04, 0.19, width - 0.04, height - 0.04, chalk ? cv::Scalar(40, 45, 40) : cv::Scalar(235, 240, 240));
        // Two to four lines share 0.66 m, so the fewer there are, the larger the letters.
        Lines(p, s, 0.07, 0.22, width - 0.07, height - 0.07, p.Between(2, 4),
              chalk ? cv::Scalar(240, 240, 240) : cv::Scalar(40, 40, 180));
    });
}

void Bin(StreetPainter& p, const Furniture& f)
{
    const double width = 0.45, height = 0.85;
    Board(p, f.inner, width, pavementLevel, height, f.z, [&](Sheet& s) {
        const cv::Scalar body = p.Chance(0.5) ? cv::Scalar(35, 60, 30) : cv::Scalar(30, 30, 30);
        s.Fill(0.02, 0, width - 0.02, height - 0.08, body);
        // The lid is wider than the body and overlaps its top by 0.02 m, so no gap opens between
        // them.
        s.Fill(0, height - 0.1, width, height, body * 1.5);
        s.Fill(0.08, 0.5, width - 0.08, 0.6, cv::Scalar(210, 215, 215));
        s.Text(PlateLikeCode(p.rng), 0.09, 0.51, width - 0.09, 0.59, p.fonts, p.Font(), cv::Scalar(30, 30, 30));
    });
}

void Cabinet(StreetPainter& p, const Furniture& f)
{
    // Chosen before either face is drawn, because side and front must agree in height and colour.
    const double width = p.Uniform(0.6, 0.9), height = p.Uniform(1.0, 1.35), depth = 0.35;
    const cv::Scalar body = p.Chance(0.5) ? cv::Scalar(120, 130, 120) : cv::Scalar(70, 95, 80);
    // The side towards the road first: the front meets it at the near edge.
    const WorldPlane sideFace = p.AlongRoad(f.inner, pavementLevel, f.z, depth);
    if (p.canvas.Sees(sideFace, depth, height)) {
        Sheet s = p.canvas.SheetFor(sideFace, depth, height);
        // Darker than the front, so that the edge between the two faces can be seen.
        s.Fill(0, 0, depth, height, body * 0.8);
        s.Grain(p.pixels, 5, 0.05);
        p.canvas.Paint(sideFace, s);
    }
    Board(p, f.inner, width, pavementLevel, height, f.z, [&](Sheet& s) {
        s.Fill(0, 0, width, height, body);
        // The two door leaves leave a strip 0.02 m wide in the middle where the darker body shows
        // as the joint.
        s.Fill(0.03, 0.05, width / 2 - 0.01, height - 0.05, body * 1.1);
        s.Fill(width / 2 + 0.01, 0.05, width - 0.03, height - 0.05, body * 1.1);
        s.Fill(0.1, height - 0.25, width - 0.1, height - 0.12, cv::Scalar(30, 210, 240));
        s.Text(PlateLikeCode(p.rng), 0.12, height - 0.24, width - 0.12, height - 0.13, p.fonts, p.Font(),
               cv::Scalar(20, 20, 20));
        const int stickers = p.Between(0, 3);
        for (int i = 0; i < stickers; ++i) {
            // At its highest a sticker ends 0.33 m below the top, clear of the label, which begins
            // 0.25 m below it. The smallest cabinet, 0.6 by 1.0 m, still leaves both ranges the
            // right way round.
            const double u = p.Uniform(0.05, width - 0.25), v = p.Uniform(0.2, height - 0.45);
            s.Fill(u, v, u + 0.2, v + 0.12, cv::Scalar(235, 235, 235));
            s.Text(SignLine(p.rng), u + 0.01, v + 0.02, u + 0.19, v + 0.1, p.fonts, p.Font(), cv::Scalar(30, 30, 160));
        }
        // Comes last so that label and stickers get the same texture as the metal.
        s.Grain(p.pixels, 6, 0.05);
    });
}

void Planter(StreetPainter& p, const Furniture& f)
{
    const double width = 0.9, box = 0.45, height = p.Uniform(1.0, 1.4);
    Board(p, f.inner, width, pavementLevel, height, f.z, [&](Sheet& s) {
        // The foliage starts 0.05 m below the rim, and the box painted afterwards hides its lower
        // edge.
        PaintFoliage(s, {0.05, box - 0.05, width - 0.05, height}, p.rng, p.pixels);
        s.Fill(0, 0, width, box, cv::Scalar(150, 160, 165));
        s.Grain(p.pixels, 8, 0.03);
    });
}

void Tree(StreetPainter& p, const Furniture& f)
{
    const double trunk = 0.28, crown = 3.2, crownBase = 2.3, top = 6.0;
    // The sheet is as wide as the crown, so it moves by half the difference, 1.46 m, to bring the
    // trunk's edge back to f.inner.
    const double inner = f.inner - (crown - trunk) / 2; // the crown overhangs the kerb
    Board(p, inner, crown, pavementLevel, top, f.z, [&](Sheet& s) {
        const double a = (crown - trunk) / 2;
        // The trunk continues 1 m into the crown, so no gap shows between them.
        s.Fill(a, 0, a + trunk, crownBase + 1.0, cv::Scalar(55, 70, 85));
        // Only the trunk is opaque at this point, so the coarse bark noise does not reach the
        // leaves.
        s.Grain(p.pixels, 10, 0.02);
        // The crown needs its own sheet, because cutting it round on s would also remove the
        // trunk. Over demands equal pixel sizes, so the resolution is worked back from the pixel
        // counts of s.
        Sheet foliage(s.Width(), s.Height(), s.Opacity().cols / s.Width(), s.Opacity().rows / s.Height());
        PaintFoliage(foliage, {0, crownBase, crown, top}, p.rng, p.pixels);
        foliage.Cut([&] {
            cv::Mat round(foliage.Opacity().size(), CV_8U, cv::Scalar(0));
            // The mask is an ellipse that just fits the crown's rectangle: its centre is at 4.15 m
            // and it reaches 1.85 m up and down. Half of the pixel rectangle's size gives the two
            // radii in pixels.
            cv::ellipse(round, foliage.Pixel({crown / 2, (crownBase + top) / 2}),
                        foliage.Pixels(0, crownBase, crown, top).size() / 2, 0, 0, 360, cv::Scalar(255), cv::FILLED);
            return round;
        }());
        s.Over(foliage);
    });
}

void Barrier(StreetPainter& p, const Furniture& f)
{
    // Seen face-on, its bars stand a hand apart: a row of strokes much like characters.
    const double width = p.Uniform(1.0, 2.0), height = 1.0, pitch = p.Uniform(0.1, 0.14);
    const cv::Scalar paint = Pick(p, railPaints);
    Board(p, f.inner, width, pavementLevel, height, f.z, [&](Sheet& s) {
        s.Fill(0, 0, 0.05, height, paint);
        s.Fill(width - 0.05, 0, width, height, paint);
        s.Fill(0, height - 0.05, width, height, paint);
        s.Fill(0, 0.1, width, 0.14, paint);
        // The first bar stands half a pitch from the left post, and the limit keeps a gap before
        // the right one. A width of 1.5 with a pitch of 0.12 puts 11 bars between 0.11 and 1.31.
        for (double u = 0.05 + pitch / 2; u < width - 0.05 - pitch / 3; u += pitch)
            s.Fill(u, 0.14, u + 0.016, height - 0.05, paint);
    });
}

void AdvertPanel(StreetPainter& p, const Furniture& f)
{
    const double width = 1.2, height = 1.9;
    Board(p, f.inner, width, pavementLevel, height, f.z, [&](Sheet& s) {
        static const cv::Scalar backgrounds[] = {{40, 40, 200}, {200, 120, 30}, {30, 180, 240}, {240, 240, 240}};
        // The index range is written out, so it has to change if a background is added.
        const cv::Scalar paper = backgrounds[p.Between(0, 3)];
        // The sums are 280, 350, 450 and 720, so only the last background takes dark ink.
        const cv::Scalar ink =
            paper[0] + paper[1] + paper[2] > 500 ? cv::Scalar(30, 30, 30) : cv::Scalar(250, 250, 250);
        // Grey casing, left visible as a narrow edge round the paper and a deeper strip 0.2 m high
        // at the foot.
        s.Fill(0, 0, width, height, cv::Scalar(170, 170, 170));
        s.Fill(0.06, 0.2, width - 0.06, height - 0.06, paper);
        s.Text(ShopName(p.rng), 0.12, height - 0.45, width - 0.12, height - 0.15, p.fonts, p.Font(), ink);
        Lines(p, s, 0.12, 0.3, width - 0.12, height - 0.55, 3, ink);
    });
}

} // namespace

void DrawFurniture(StreetPainter& p, const Furniture& item)
{
    // There is no default, so a compiler can warn when a new kind lacks a case.
    switch (item.kind) {
    case FurnitureKind::Bollard:
        return Bollard(p, item);
    case FurnitureKind::SignPost:
        return SignPost(p, item);
    case FurnitureKind::ABoard:
        return ABoard(p, item);
    case FurnitureKind::Bin:
        return Bin(p, item);
    case FurnitureKind::Cabinet:
        return Cabinet(p, item);
    case FurnitureKind::Planter:
        return Planter(p, item);
    case FurnitureKind::Tree:
        return Tree(p, item);
    case FurnitureKind::AdvertPanel:
        return AdvertPanel(p, item);
    case FurnitureKind::Barrier:
        return Barrier(p, item);
    }
}

void DrawRailing(StreetPainter& p, double distance, double z0, double length)
{
    constexpr double height = 1.0, post = 0.06, bar = 0.014, panel = 2.0;
    const WorldPlane plane = p.AlongRoad(distance, pavementLevel, z0, length);
    // Tested once for the whole run, before the random pitch and paint are drawn.
    if (!p.canvas.Sees(plane, length, height))
        return;
    const double pitch = p.Uniform(0.11, 0.16);
    const cv::Scalar paint = Pick(p, railPaints);
    // Distance and thickness are both multiplied by p.side, so bars and posts extend away from the
    // centre line on whichever side they stand.
    const double x = p.side * distance, thick = p.side * bar, top = pavementLevel + height;
    // Bars and posts are solid: seen along the road, their thickness hides what is behind.
    for (double z = z0 + length; z >= z0; z -= panel) {
        const double zPanel = std::max(z0, z - panel);
        // Starts beyond the post and half a pitch, and stops a third of a pitch before the panel's
        // end so that no bar crowds the next post.
        for (double b = z - post - pitch / 2; b > zPanel + pitch / 3; b -= pitch)
            p.canvas.Fill(
                {{x, pavementLevel + 0.1, b}, {x + thick, pavementLevel + 0.1, b}, {x + thick, top, b}, {x, top, b}},
                paint);
        p.canvas.Fill({{x, pavementLevel, z},
                       {x + p.side * post, pavementLevel, z},
                       {x + p.side * post, top + 0.03, z},
                       {x, top + 0.03, z}},
                      paint * 0.85);
    }
    // The rails run along the road, so they can lie on a flat sheet, unlike the bars, whose
    // visible faces stand across it.
    Sheet rails = p.canvas.SheetFor(plane, length, height);
    rails.Fill(0, height - 0.05, length, height, paint);
    rails.Fill(0, 0.08, length, 0.12, paint);
    // Banners tied to a panel: for sale, to let, a phone number.
    for (double u = 0; u + panel <= length; u += panel) {
        if (!p.Chance(0.3))
            continue;
        static const cv::Scalar vinyls[] = {{240, 240, 240}, {30, 200, 240}, {40, 40, 190}, {150, 80, 20}};
        const cv::Scalar vinyl = vinyls[p.Between(0, 3)];
        // The first vinyl, with a sum of 720, takes red ink. The others sum to 470, 270 and 250
        // and take near white.
        const cv::Scalar ink =
            vinyl[0] + vinyl[1] + vinyl[2] > 500 ? cv::Scalar(30, 30, 170) : cv::Scalar(245, 245, 245);
        rails.Fill(u + 0.15, 0.3, u + panel - 0.15, 0.9, vinyl);
        rails.Text(p.Chance(0.5) ? "TO LET" : "FOR SALE", u + 0.25, 0.64, u + panel - 0.25, 0.86, p.fonts, p.Font(),
                   ink);
        rails.Text(SignLine(p.rng), u + 0.25, 0.36, u + panel - 0.25, 0.58, p.fonts, p.Font(), ink);
    }
    // Placed 0.01 m nearer the centre line than the bars and painted after them, so rails and
    // banners lie in front.
    p.canvas.Paint(p.AlongRoad(distance - 0.01, pavementLevel, z0, length), rails);
}

} // namespace SceneGen
