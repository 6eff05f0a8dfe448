/*
 * Paints brick, plaster, foliage, paving and gratings onto a rectangle of a sheet as layers of
 * flat fills. The base colour goes down first and stays visible wherever the units laid over it
 * leave gaps, so the order of the fills matters. Grain, where used, comes after the last fill so
 * that it lies over the finished surface. Random tints come from the caller's generators, so each
 * call also moves on whatever is drawn from them next.
 */
#include "SurfaceTextures.h"

#include <algorithm>
#include <cmath>

namespace SceneGen {

// One factor scales all three channels, so lightness changes while the hue holds, unless a channel
// is capped at 255. A spread of 0.18 takes 150 to between 123 and 177; keep it between 0 and 1 or
// channels could turn negative.
cv::Scalar Vary(std::mt19937& rng, cv::Scalar bgr, double spread)
{
    std::uniform_real_distribution<double> factor(1 - spread, 1 + spread);
    const double f = factor(rng);
    return {std::min(255.0, bgr[0] * f), std::min(255.0, bgr[1] * f), std::min(255.0, bgr[2] * f)};
}

void PaintBricks(Sheet& sheet, SheetArea area, cv::Scalar brick, std::mt19937& rng, cv::RNG& pixels)
{
    constexpr double course = 0.075, length = 0.225, joint = 0.012;
    sheet.Fill(area.u0, area.v0, area.u1, area.v1, cv::Scalar(150, 160, 165));
    int row = 0;
    for (double v = area.v0; v < area.v1; v += course, ++row) {
        // Odd rows start half a brick (0.1125 m) before the area, which gives the running bond;
        // the clamping below trims whatever sticks out.
        const double offset = (row % 2) * length / 2;
        for (double u = area.u0 - offset; u < area.u1; u += length) {
            const double a = std::max(area.u0, u + joint / 2), b = std::min(area.u1, u + length - joint / 2);
            if (b > a)
                sheet.Fill(a, v + joint / 2, b, std::min(area.v1, v + course - joint / 2), Vary(rng, brick, 0.18));
        }
    }
    sheet.Grain(pixels, 6, 0.01);
}

void PaintPlaster(Sheet& sheet, SheetArea area, cv::Scalar plaster, cv::RNG& pixels)
{
    sheet.Fill(area.u0, area.v0, area.u1, area.v1, plaster);
    // Weathering darkens the foot of a wall.
    const double foot = std::min(0.35, area.v1 - area.v0);
    sheet.Fill(area.u0, area.v0, area.u1, area.v0 + foot, plaster * 0.82);
    sheet.Grain(pixels, 7, 0.15);
    sheet.Grain(pixels, 4, 0.01);
}

void PaintFoliage(Sheet& sheet, SheetArea area, std::mt19937& rng, cv::RNG& pixels)
{
    const double top = area.v1 - 0.15;
    sheet.Fill(area.u0, area.v0, area.u1, top, cv::Scalar(30, 70, 35));
    std::uniform_real_distribution<double> u(area.u0, area.u1), v(area.v0, area.v1), radius(0.025, 0.07),
        shade(0.45, 1.3);
    // One try per 0.0015 square metres: a 1 m by 1 m area gets 666, less those rejected below.
    const int clumps = static_cast<int>((area.u1 - area.u0) * (area.v1 - area.v0) / 0.0015);
    static const cv::Scalar greens[] = {{40, 95, 45}, {35, 110, 70}, {50, 120, 60}, {30, 80, 55}, {60, 130, 90}};
    for (int i = 0; i < clumps; ++i) {
        const cv::Point2d at(u(rng), v(rng));
        const double r = radius(rng);
        const cv::Scalar green = greens[std::uniform_int_distribution<int>(0, 4)(rng)] * shade(rng);
        // Clumps crossing the top or the sides are dropped, not trimmed, so no straight cut shows
        // there.
        if (at.y + r > area.v1 || at.x - r < area.u0 || at.x + r > area.u1)
            continue;
        sheet.FillEllipse(at, {r, r * 0.8}, green);
    }
    sheet.Grain(pixels, 14, 0.02);
}

void PaintPaving(Sheet& sheet, SheetArea area, cv::Size2d slab, cv::Scalar stone, std::mt19937& rng, cv::RNG& pixels)
{
    constexpr double joint = 0.008;
    sheet.Fill(area.u0, area.v0, area.u1, area.v1, stone * 0.55);
    int row = 0;
    for (double v = area.v0; v < area.v1; v += slab.height, ++row) {
        const double offset = (row % 2) * slab.width / 2;
        for (double u = area.u0 - offset; u < area.u1; u += slab.width) {
            // The joint comes off both sides of a slab, so a 0.6 m slab shows 0.584 m and the gap
            // to its neighbour is 16 mm.
            const double a = std::max(area.u0, u + joint), b = std::min(area.u1, u + slab.width - joint);
            if (b > a)
                sheet.Fill(a, v + joint, b, std::min(area.v1, v + slab.height - joint), Vary(rng, stone, 0.08));
        }
    }
    sheet.Grain(pixels, 8, 0.3);
    sheet.Grain(pixels, 5, 0.01);
}

void PaintGrating(Sheet& sheet, SheetArea area, double pitch, bool barsAlongU, cv::Scalar iron)
{
    // The cap keeps the frame from filling a shallow grating: at 0.12 m high it is 0.02 m wide.
    const double frame = std::min(0.04, (area.v1 - area.v0) / 6);
    sheet.Fill(area.u0, area.v0, area.u1, area.v1, iron * 0.35);
    sheet.Fill(area.u0, area.v0, area.u1, area.v0 + frame, iron);
    sheet.Fill(area.u0, area.v1 - frame, area.u1, area.v1, iron);
    sheet.Fill(area.u0, area.v0, area.u0 + frame, area.v1, iron);
    sheet.Fill(area.u1 - frame, area.v0, area.u1, area.v1, iron);
    const double bar = pitch * 0.45;
    if (barsAlongU) {
        for (double v = area.v0 + frame + pitch / 2; v < area.v1 - frame; v += pitch)
            sheet.Fill(area.u0, v - bar / 2, area.u1, v + bar / 2, iron);
    } else {
        for (double u = area.u0 + frame + pitch / 2; u < area.u1 - frame; u += pitch)
            sheet.Fill(u - bar / 2, area.v0, u + bar / 2, area.v1, iron);
    }
}

} // namespace SceneGen
