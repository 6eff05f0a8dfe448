/*
 * Paints one lot of the street front as a flat picture standing along the road. DrawStreetFront
 * places the plane, asks the canvas whether it can be seen, gets a sheet for it, lets one of the
 * painters fill that sheet and puts the result on the canvas. The painters work in metres from the
 * lot's lower corner and rely on order, later fills covering earlier ones. Garden walls and
 * palisades leave parts of the sheet transparent, so a hedge is painted behind them first.
 */
#include "StreetFront.h"

#include <algorithm>
#include <cmath>

#include "SignWords.h"
#include "SurfaceTextures.h"

namespace SceneGen {

namespace {

constexpr double pavementLevel = 0.12;
constexpr double frontHeight = 3.4; // higher parts are never in the picture

// Blue, green, red, as on the sheet: {50, 70, 150} is mostly red.
const cv::Scalar bricks[] = {{50, 70, 150}, {60, 90, 165}, {70, 80, 120}, {90, 110, 150}};
const cv::Scalar plasters[] = {{190, 210, 225}, {170, 180, 185}, {150, 200, 220}, {200, 200, 190}, {160, 175, 205}};
const cv::Scalar paints[] = {{40, 60, 30}, {40, 40, 40}, {110, 110, 105}, {60, 40, 30}};
const cv::Scalar inks[] = {{245, 245, 245}, {30, 30, 200}, {20, 200, 240}, {30, 30, 30}};

// N comes from the array itself, so a table can gain colours without a change here.
template <std::size_t N> cv::Scalar Pick(StreetPainter& p, const cv::Scalar (&colours)[N])
{
    return colours[p.Between(0, static_cast<int>(N) - 1)];
}

bool Seen(StreetPainter& p, const WorldPlane& plane, double width, double height)
{
    return p.canvas.Sees(plane, width, height);
}

// Built from back to front: a slab of frame colour, the glass inset by one bar width, a lighter
// upper half, then the crossing bars. The bars come last so that they cover the seam between the
// two glass tones.
void Window(Sheet& s, double u0, double v0, double u1, double v1, cv::Scalar frame)
{
    constexpr double bar = 0.06;
    s.Fill(u0, v0, u1, v1, frame);
    s.Fill(u0 + bar, v0 + bar, u1 - bar, v1 - bar, cv::Scalar(70, 55, 45));
    // Reflected sky in the upper panes.
    s.Fill(u0 + bar, (v0 + v1) / 2, u1 - bar, v1 - bar, cv::Scalar(120, 100, 85));
    s.Fill((u0 + u1) / 2 - bar / 2, v0, (u0 + u1) / 2 + bar / 2, v1, frame);
    s.Fill(u0, (v0 + v1) / 2 - bar / 2, u1, (v0 + v1) / 2 + bar / 2, frame);
}

void BarredOpening(Sheet& s, double u0, double v0, double u1, double v1, cv::Scalar iron)
{
    s.Fill(u0, v0, u1, v1, cv::Scalar(35, 35, 35));
    // Bars repeat every 0.08 m and stop short of the right edge. An opening 0.8 m wide gets 10,
    // the last starting 0.76 m in.
    for (double u = u0 + 0.04; u < u1 - 0.02; u += 0.08)
        s.Fill(u, v0, u + 0.018, v1, iron);
    s.Fill(u0, v1 - 0.03, u1, v1, iron);
    s.Fill(u0, v0, u1, v0 + 0.03, iron);
}

void Poster(StreetPainter& p, Sheet& s, double u0, double v0, double u1, double v1)
{
    static const cv::Scalar papers[] = {{235, 240, 240}, {60, 200, 240}, {200, 120, 40}, {70, 70, 200}};
    const cv::Scalar paper = Pick(p, papers);
    // Keeps the lettering in contrast with the paper. The channel sums are 715, 500, 360 and 340,
    // so the first two papers take dark ink and the others light ink.
    const cv::Scalar ink = paper[0] + paper[1] + paper[2] > 400 ? cv::Scalar(30, 30, 30) : cv::Scalar(245, 245, 245);
    s.Fill(u0, v0, u1, v1, paper);
    const double h = v1 - v0;
    // Three bands sized from the poster's height, separated by gaps so that the lines do not
    // touch.
    s.Text(ShopName(p.rng), u0 + 0.03, v1 - 0.3 * h, u1 - 0.03, v1 - 0.06, p.fonts, p.Font(), ink);
    s.Text(SignLine(p.rng), u0 + 0.03, v0 + 0.4 * h, u1 - 0.03, v0 + 0.6 * h, p.fonts, p.Font(), ink);
    s.Text(PlateLikeCode(p.rng), u0 + 0.05, v0 + 0.08 * h, u1 - 0.05, v0 + 0.28 * h, p.fonts, p.Font(), ink);
}

void ShopFront(StreetPainter& p, Sheet& s, double length)
{
    const cv::Scalar brick = Pick(p, bricks);
    const double pier = 0.3, riser = p.Uniform(0.3, 0.55), glassTop = 2.6;
    // Brick covers the whole lot, but what follows hides it except for a pier 0.3 m wide at each
    // end.
    PaintBricks(s, {0, 0, length, frontHeight}, brick, p.rng, p.pixels);
    const cv::Scalar tile = p.Chance(0.5) ? cv::Scalar(45, 45, 50) : cv::Scalar(70, 95, 60);
    s.Fill(pier, 0, length - pier, riser, tile);
    // Scaling brightens the paint: {110, 110, 105} becomes {176, 176, 168}.
    s.Fill(pier, glassTop, length - pier, frontHeight, Pick(p, paints) * 1.6);
    s.Text(ShopName(p.rng), pier + 0.2, glassTop + 0.15, length - pier - 0.2, frontHeight - 0.1, p.fonts, p.Font(),
           Pick(p, inks));
    const cv::Scalar frame(150, 150, 150);
    s.Fill(pier, riser, length - pier, glassTop, frame);
    s.Fill(pier + 0.05, riser + 0.05, length - pier - 0.05, glassTop - 0.05, cv::Scalar(75, 60, 50));
    // A slanted lighter patch on the glass, like a reflection. It goes on before the dividing bars
    // and the door so that these stand in front of it.
    s.FillPolygon({{pier + 0.3, glassTop - 0.05},
                   {pier + 0.9, glassTop - 0.05},
                   {pier + 0.4, riser + 0.05},
                   {pier + 0.05, riser + 0.05},
                   {pier + 0.05, riser + 0.8}},
                  cv::Scalar(115, 100, 90));
    const double pane = p.Uniform(1.0, 1.8);
    // Ends 0.3 m before the right pier to avoid a sliver of glass. With length 6 and panes of 1.5
    // the bars stand at 1.8, 3.3 and 4.8.
    for (double u = pier + pane; u < length - pier - 0.3; u += pane)
        s.Fill(u - 0.03, riser, u + 0.03, glassTop, frame);
    // A glass door with its push bar and sign.
    const double door = p.Uniform(pier + 0.2, std::max(pier + 0.2, length - pier - 1.2));
    s.Fill(door, 0, door + 1.0, glassTop, frame);
    s.Fill(door + 0.07, 0.07, door + 0.93, glassTop - 0.07, cv::Scalar(60, 50, 45));
    s.Fill(door + 0.1, 1.0, door + 0.9, 1.05, cv::Scalar(190, 190, 190));
    s.Text(p.Chance(0.5) ? "PUSH" : "OPEN", door + 0.3, 1.15, door + 0.7, 1.3, p.fonts, p.Font(),
           cv::Scalar(240, 240, 240));
    // Lettering stuck on the glass.
    const int decals = p.Between(1, 3);
    for (int i = 0; i < decals; ++i) {
        const double h = p.Uniform(0.1, 0.28), u = p.Uniform(pier + 0.1, std::max(pier + 0.1, length - pier - 1.2));
        const double v = p.Uniform(riser + 0.15, 1.8);
        // Aligned left, so a short line starts at u instead of floating in the middle of the 1.1 m
        // box.
        s.Text(SignLine(p.rng), u, v, u + 1.1, v + h, p.fonts, p.Font(), Pick(p, inks), -1);
    }
}

void BrickHouse(StreetPainter& p, Sheet& s, double length)
{
    PaintBricks(s, {0, 0, length, frontHeight}, Pick(p, bricks), p.rng, p.pixels);
    const cv::Scalar frame = p.Chance(0.7) ? cv::Scalar(235, 235, 235) : cv::Scalar(40, 60, 90);
    const cv::Scalar iron(30, 30, 30);
    // Chosen before the windows because they have to leave room for it.
    const double door = p.Uniform(0.3, std::max(0.3, length - 1.3));
    for (double u = 0.4; u + 1.1 < length; u += p.Uniform(1.8, 2.6)) {
        // Skips a window that would come within 0.2 m of the door: with the door at 2.0, those
        // starting between 0.7 and 3.2. The loop still takes its random step, so the spacing
        // carries on past the door.
        if (u + 1.1 > door - 0.2 && u < door + 1.2)
            continue;
        Window(s, u, 0.95, u + 1.1, 2.4, frame);
        s.Fill(u - 0.05, 0.88, u + 1.15, 0.95, cv::Scalar(190, 200, 205)); // sill
        if (p.Chance(0.6))
            BarredOpening(s, u + 0.15, 0.1, u + 0.95, 0.5, iron);
    }
    s.Fill(door, 0, door + 1.0, 2.2, Pick(p, paints) * 1.3);
    s.Fill(door + 0.1, 1.2, door + 0.9, 2.0, cv::Scalar(80, 65, 55));
    // A house number, a small plate with a few characters.
    const double plaque = door + 1.1;
    s.Fill(plaque, 1.5, plaque + 0.32, 1.68, cv::Scalar(130, 60, 20));
    // The text shrinks to the plaque's width, so "7" and "240A" both fit.
    s.Text(std::to_string(p.Between(1, 240)) + (p.Chance(0.3) ? "A" : ""), plaque + 0.03, 1.52, plaque + 0.29, 1.66,
           p.fonts, p.Font(), cv::Scalar(245, 245, 245));
}

void PlasterWall(StreetPainter& p, Sheet& s, double length)
{
    PaintPlaster(s, {0, 0, length, frontHeight}, Pick(p, plasters), p.pixels);
    const int posters = p.Between(1, 3);
    // Posters may overlap, and then the later one covers the earlier, as on a real wall.
    for (int i = 0; i < posters; ++i) {
        const double u = p.Uniform(0.1, std::max(0.1, length - 0.8)), v = p.Uniform(0.6, 1.0);
        Poster(p, s, u, v, u + 0.6, v + 0.85);
    }
    const double vent = p.Uniform(0.2, std::max(0.2, length - 0.6));
    PaintGrating(s, {vent, 0.25, vent + 0.4, 0.55}, 0.04, true, cv::Scalar(120, 125, 125));
    const double pipe = p.Uniform(0.1, length - 0.2);
    s.Fill(pipe, 0, pipe + 0.1, frontHeight, cv::Scalar(95, 100, 100));
}

// Takes the painter, not a sheet, because it may stand on a plane of its own behind another front,
// with its own visibility test.
void Hedge(StreetPainter& p, double distance, double z0, double length, double height)
{
    const WorldPlane plane = p.AlongRoad(distance, pavementLevel, z0, length);
    if (!Seen(p, plane, length, height))
        return;
    Sheet s = p.canvas.SheetFor(plane, length, height);
    PaintFoliage(s, {0, 0, length, height}, p.rng, p.pixels);
    p.canvas.Paint(plane, s);
}

void GardenWall(StreetPainter& p, Sheet& s, double length)
{
    const double wall = p.Uniform(0.4, 0.65);
    PaintBricks(s, {0, 0, length, wall}, Pick(p, bricks), p.rng, p.pixels);
    s.Fill(0, wall, length, wall + 0.06, cv::Scalar(185, 195, 200));
    const cv::Scalar iron = Pick(p, paints);
    const double top = wall + p.Uniform(0.6, 0.9);
    // The sheet stays transparent between these railings and above them, which lets the hedge show
    // through.
    for (double u = 0.05; u < length; u += 0.11)
        s.Fill(u, wall, u + 0.02, top, iron);
    s.Fill(0, top - 0.04, length, top, iron);
    s.Fill(0, wall + 0.08, length, wall + 0.11, iron);
}

void Palisade(StreetPainter& p, Sheet& s, double length)
{
    const cv::Scalar paint = Pick(p, paints);
    const double height = p.Uniform(1.4, 1.9);
    // Slats 0.06 m wide every 0.12 m leave half the width open. The condition admits whole slats
    // only, so none is cut at the end of the lot.
    for (double u = 0.02; u + 0.06 < length; u += 0.12) {
        s.Fill(u, 0, u + 0.06, height - 0.08, paint);
        // The triangle stands exactly on the slat's top edge and adds the last 0.08 m as a point.
        s.FillPolygon({{u, height - 0.08}, {u + 0.06, height - 0.08}, {u + 0.03, height}}, paint);
    }
    // The cross rails are darker and painted over the slats, so they remain visible in front of
    // them.
    s.Fill(0, 0.3, length, 0.36, paint * 0.8);
    s.Fill(0, height - 0.4, length, height - 0.34, paint * 0.8);
}

} // namespace

void DrawStreetFront(StreetPainter& p, FrontKind kind, double distance, double z0, double length)
{
    const bool seeThrough = kind == FrontKind::GardenWall || kind == FrontKind::Palisade;
    // Half a metre further back when it serves as a background, and painted before the front so
    // that the front covers it. It is drawn even if the front itself then proves to be out of
    // sight.
    if (seeThrough || kind == FrontKind::Hedge)
        Hedge(p, distance + (seeThrough ? 0.5 : 0), z0, length, p.Uniform(1.3, 2.2));
    if (kind == FrontKind::Hedge)
        return;
    const WorldPlane plane = p.AlongRoad(distance, pavementLevel, z0, length);
    if (!Seen(p, plane, length, frontHeight))
        return;
    // The low fronts get the full height too; the part they do not fill stays transparent.
    Sheet s = p.canvas.SheetFor(plane, length, frontHeight);
    switch (kind) {
    case FrontKind::ShopFront:
        ShopFront(p, s, length);
        break;
    case FrontKind::BrickHouse:
        BrickHouse(p, s, length);
        break;
    case FrontKind::PlasterWall:
        PlasterWall(p, s, length);
        break;
    case FrontKind::GardenWall:
        GardenWall(p, s, length);
        break;
    // Hedge has already returned, so this is Palisade. A kind added to the enum without a case of
    // its own would also be drawn as one.
    default:
        Palisade(p, s, length);
        break;
    }
    p.canvas.Paint(plane, s);
}

} // namespace SceneGen
