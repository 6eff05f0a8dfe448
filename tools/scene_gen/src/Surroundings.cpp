/*
 * Fills both roadsides of a frame with a random street seen through the given camera. A mask of
 * the ground beyond the lane limit decides where the result may be composed, and the camera's view
 * decides how long a stretch is built. Each side is planned first, then drawn from the ground up
 * and from the back towards the road, onto one shared canvas that is composed over the frame once
 * at the end. Both sides draw from the same random sources, left first, so an extra draw anywhere
 * changes what follows it.
 */
#include "Surroundings.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "FontBook.h"
#include "RoadsideCanvas.h"
#include "StreetFront.h"
#include "StreetFurniture.h"
#include "StreetPainter.h"
#include "SurfaceTextures.h"

namespace SceneGen {

namespace {

// The kerb face lies 0.04 m beyond the lane limit of 3.68, the pavement starts at 3.87 and
// railings stand at 3.93 metres from the centre line.
constexpr double kerbFace = 3.72, kerbWidth = 0.15, kerbHeight = 0.12;
constexpr double pavementStart = kerbFace + kerbWidth;
constexpr double railingDistance = pavementStart + 0.06;

// The stretch of road whose roadside can be in the picture, with a margin.
std::pair<double, double> VisibleStretch(const RoadCamera& camera)
{
    // With height 6, tilt 0.2, focal 1000, cx 500 and cy 100, the far end comes to about 59.6 and
    // the near end to 6.3, so the result is roughly 2.3 to 63.6 metres. When the top row looks at
    // or above the horizon it meets no ground, and 200 is used instead.
    const double s = std::sin(camera.tilt), c = std::cos(camera.tilt), k = camera.cy / camera.focal;
    // The top row meets the ground at the far end; the lane limit leaves the picture's side at the near end.
    const double far = s - k * c > 1e-6 ? camera.height * (c + k * s) / (s - k * c) : 200.0;
    const double nearDepth = camera.focal * Surroundings::laneLimit / std::max(1.0, camera.cx);
    const double near = (nearDepth - camera.height * s) / c;
    return {std::max(2.0, near - 4), std::clamp(far + 4, near + 8, 200.0)};
}

// Each side is a ground-level quadrilateral starting 1.5 m ahead. Projected corners can land far
// outside the picture, so they are clamped before rounding to keep them within int range.
cv::Mat RoadsideMask(const RoadCamera& camera, cv::Size frame)
{
    cv::Mat mask = cv::Mat::zeros(frame, CV_8U);
    for (int side : {-1, 1}) {
        std::vector<cv::Point> polygon;
        for (const auto& p : {cv::Point3d(side * Surroundings::laneLimit, 0, 1.5), cv::Point3d(side * 100.0, 0, 1.5),
                              cv::Point3d(side * 100.0, 0, 500), cv::Point3d(side * Surroundings::laneLimit, 0, 500)}) {
            const cv::Point2f q = camera.Project(p);
            polygon.emplace_back(cvRound(std::clamp(q.x, -1e6f, 1e6f)), cvRound(std::clamp(q.y, -1e6f, 1e6f)));
        }
        cv::fillConvexPoly(mask, polygon, cv::Scalar(255));
    }
    return mask;
}

void DrawKerb(StreetPainter& p, double z0, double z1)
{
    const cv::Scalar granite(165, 170, 172);
    for (double z = z0; z < z1; z += 4) {
        const WorldPlane top = p.Ground(kerbFace, kerbHeight, z);
        // Pieces out of view are skipped before any tint is drawn, so the random sequence, and
        // with it the street, depends on the camera as well as the seed.
        if (p.canvas.Sees(top, 4, kerbWidth)) {
            Sheet s = p.canvas.SheetFor(top, 4, kerbWidth);
            for (double u = 0; u < 4; u += 1.0) {
                s.Fill(u, 0, u + 0.99, kerbWidth, Vary(p.rng, granite, 0.06));
                s.Fill(u + 0.99, 0, u + 1.0, kerbWidth, granite * 0.5);
            }
            s.Grain(p.pixels, 6, 0.01);
            p.canvas.Paint(top, s);
        }
        const WorldPlane face = p.AlongRoad(kerbFace, 0, z, 4);
        if (p.canvas.Sees(face, 4, kerbHeight)) {
            Sheet s = p.canvas.SheetFor(face, 4, kerbHeight);
            s.Fill(0, 0, 4, kerbHeight, granite * 0.78);
            s.Grain(p.pixels, 6, 0.01);
            p.canvas.Paint(face, s);
        }
    }
}

void DrawPavement(StreetPainter& p, double width, double z0, double z1, const std::vector<Furniture>& items)
{
    static const cv::Scalar stones[] = {{150, 155, 160}, {135, 150, 170}, {120, 125, 130}, {110, 130, 160}};
    static const cv::Size2d slabs[] = {{0.6, 0.6}, {0.4, 0.4}, {0.2, 0.1}, {0.3, 0.6}};
    // Stone and slab size are picked once, outside the loop, so the paving matches along the whole
    // side.
    const cv::Scalar stone = stones[p.Between(0, 3)];
    const cv::Size2d slab = slabs[p.Between(0, 3)];
    const cv::Scalar iron(70, 75, 80);
    constexpr double piece = 4;
    for (double z = z0; z < z1; z += piece) {
        const WorldPlane plane = p.Ground(pavementStart, kerbHeight, z);
        if (!p.canvas.Sees(plane, piece, width))
            continue;
        Sheet s = p.canvas.SheetFor(plane, piece, width);
        PaintPaving(s, {0, 0, piece, width}, slab, stone, p.rng, p.pixels);
        // Gratings around tree roots.
        for (const auto& item : items)
            if (item.kind == FurnitureKind::Tree && item.z >= z - 1 && item.z < z + piece + 1) {
                // Turns the distance from the centre line into v on this plane. The grating
                // reaches 0.6 m each way from the tree, hence the 1 m margin in the test above: a
                // tree at 11.8 also counts for the piece starting at 12.
                const double across = item.inner - pavementStart + 0.14;
                PaintGrating(s, {item.z - z - 0.6, across - 0.6, item.z - z + 0.6, across + 0.6}, 0.05, p.Chance(0.5),
                             iron);
            }
        if (p.Chance(0.35)) {
            // A cellar grating at the foot of the wall, or a cover in the middle.
            const double u = p.Uniform(0, piece - 1.2);
            if (p.Chance(0.5))
                PaintGrating(s, {u, width - 0.55, u + 1.1, width - 0.05}, 0.045, p.Chance(0.5), iron);
            else
                PaintGrating(s, {u, width / 2 - 0.3, u + 0.6, width / 2 + 0.3}, 0.08, true, iron * 0.9);
        }
        p.canvas.Paint(plane, s);
    }
}

// Railings are placed first because the position of each item depends on whether one runs past it.
// They are appended to the caller's list, and the last may run beyond z1.
std::vector<Furniture> PlanFurniture(StreetPainter& p, double z0, double z1, double width,
                                     std::vector<std::pair<double, double>>& railings)
{
    for (double z = z0 + p.Uniform(0, 3); z < z1; z += p.Uniform(2, 8)) {
        const double length = p.Uniform(3, 9);
        railings.emplace_back(z, length);
        z += length;
    }
    const auto railed = [&](double z) {
        return std::any_of(railings.begin(), railings.end(),
                           [&](const auto& r) { return z >= r.first - 0.5 && z <= r.first + r.second + 0.5; });
    };
    // How common each kind is, in the order of FurnitureKind.
    std::discrete_distribution<int> kinds({3, 2, 2, 2, 1, 2, 2, 1, 2});
    std::vector<Furniture> items;
    for (double z = z0 + p.Uniform(0, 1); z < z1; z += p.Uniform(1.2, 3.2)) {
        Furniture f;
        // The weights add up to 17, so a bollard comes up 3 times in 17. The drawn index is cast
        // straight to the enum, so the list needs one weight per kind in the same order.
        f.kind = static_cast<FurnitureKind>(kinds(p.rng));
        f.z = z;
        // Behind a guard rail things stand back from it.
        const double back = railed(z) ? railingDistance + 0.15 : pavementStart + 0.05;
        // Leaves 0.9 m to the wall where the width allows. Unrailed at width 1.0 the shift is at
        // most 0.05 m; railed, the room is -0.11 m, and the 0.01 floor keeps the range valid.
        f.inner = back + p.Uniform(0, std::max(0.01, std::min(0.4, pavementStart + width - back - 0.9)));
        items.push_back(f);
    }
    // Far first: nearer things cover farther ones.
    std::sort(items.begin(), items.end(), [](const Furniture& a, const Furniture& b) { return a.z > b.z; });
    return items;
}

// Planning comes before the pavement, which needs the trees for their gratings. Walls then go down
// before the furniture in front of them, and railings last.
void DrawSide(StreetPainter& p, double z0, double z1)
{
    const double width = p.Uniform(0.9, 1.7);
    const double front = pavementStart + width;
    std::vector<std::pair<double, double>> railings;
    const auto items = PlanFurniture(p, z0, z1, width, railings);
    DrawPavement(p, width, z0, z1, items);
    DrawKerb(p, z0, z1);
    for (double z = z0; z < z1;) {
        const double length = p.Uniform(3, 8);
        // Draws only values 0 to 5, so a front kind numbered higher would not appear until this
        // limit is raised.
        DrawStreetFront(p, static_cast<FrontKind>(p.Between(0, 5)), front, z, length);
        z += length;
    }
    for (const auto& item : items)
        DrawFurniture(p, item);
    for (const auto& [z, length] : railings)
        DrawRailing(p, railingDistance, z, length);
}

} // namespace

Surroundings::Surroundings(const RoadCamera& cam, cv::Size size, uint32_t sceneSeed)
    : camera(cam), frame(size), seed(sceneSeed)
{
}

void Surroundings::DrawOnto(cv::Mat& bgr) const
{
    const cv::Mat allowed = RoadsideMask(camera, frame);
    const cv::Rect region = cv::boundingRect(allowed);
    if (region.empty())
        return;
    // Own random sources: the vehicles and their plates do not depend on the street.
    std::seed_seq sequence{seed, 0x57u, 0x12u};
    std::mt19937 rng(sequence);
    // Seeded from the first generator, so one seed fixes both, and repeated calls on the same
    // object draw the same street.
    cv::RNG pixels(rng());
    const FontBook fonts;
    RoadsideCanvas canvas(camera, region);
    const auto [z0, z1] = VisibleStretch(camera);
    for (int side : {-1, 1}) {
        StreetPainter painter{canvas, fonts, rng, pixels, side};
        DrawSide(painter, z0, z1);
    }
    canvas.ComposeOnto(bgr, allowed);
}

} // namespace SceneGen
