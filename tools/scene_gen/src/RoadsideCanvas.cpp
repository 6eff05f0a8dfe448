/*
 * Collects drawings of flat world surfaces on a layer with twice the frame's resolution, then
 * shrinks the layer and blends it into the frame. A caller can test a plane with Sees, get a
 * fitting sheet from SheetFor, draw on it and hand it to Paint; Fill puts a plain polygon straight
 * on the layer. The colour and coverage images must change together, since colour is stored
 * already multiplied by coverage. ComposeOnto comes last and leaves the layer as it was.
 */
#include "RoadsideCanvas.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace SceneGen {

namespace {
// The most pixels one sheet may hold, for example 2000 by 1500.
constexpr double maxSheetPixels = 3e6;
}

// Both images start at zero, which means fully transparent. A region of 960 by 540 gets a layer of
// 1920 by 1080.
RoadsideCanvas::RoadsideCanvas(const RoadCamera& cam, cv::Rect area) : camera(cam), region(area)
{
    colour = cv::Mat::zeros(region.height * supersampling, region.width * supersampling, CV_8UC3);
    coverage = cv::Mat::zeros(colour.size(), CV_8U);
}

// Moves a frame position to the layer: with region.x at 100, a point at 150 lands on (150 - 100) *
// 2 = 100. The result may lie outside the layer, so callers clip it.
cv::Point2f RoadsideCanvas::OnLayer(const cv::Point3d& p) const
{
    const cv::Point2f q = camera.Project(p);
    return {(q.x - region.x) * supersampling, (q.y - region.y) * supersampling};
}

// Compares bounding boxes only, so a slanted plane can pass although none of its own pixels touch
// the layer.
bool RoadsideCanvas::Sees(const WorldPlane& plane, double width, double height) const
{
    const std::vector<cv::Point2f> corners = {OnLayer(plane.At(0, 0)), OnLayer(plane.At(width, 0)),
                                              OnLayer(plane.At(width, height)), OnLayer(plane.At(0, height))};
    return !(cv::boundingRect(corners) & cv::Rect(0, 0, colour.cols, colour.rows)).empty();
}

cv::Point2d RoadsideCanvas::Resolution(const WorldPlane& plane, double width, double height) const
{
    // The finest detail needed where the plane is in view; parts out of view may be coarse.
    constexpr int steps = 8;
    const cv::Rect2f layer(0, 0, static_cast<float>(colour.cols), static_cast<float>(colour.rows));
    cv::Point2d perMetre(0, 0);
    // Walks a grid of 9 by 9 points and measures how many layer pixels one step covers along u and
    // v. At the last index the neighbour lies one step beyond the rectangle, which only extends
    // the plane.
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j) {
            const double a = width * i / steps, b = height * j / steps;
            const cv::Point2f here = OnLayer(plane.At(a, b));
            const cv::Point2f alongU = OnLayer(plane.At(a + width / steps, b));
            const cv::Point2f alongV = OnLayer(plane.At(a, b + height / steps));
            if (!layer.contains(here) && !layer.contains(alongU) && !layer.contains(alongV))
                continue;
            // A step is width / steps metres long, so a width of 16 m and a step covering 100
            // pixels give 100 * 8 / 16 = 50 pixels per metre. The largest value wins, so the part
            // seen closest stays sharp.
            perMetre.x = std::max(perMetre.x, cv::norm(alongU - here) * steps / width);
            perMetre.y = std::max(perMetre.y, cv::norm(alongV - here) * steps / height);
        }
    // As fine as the layer (itself finer than the frame), within bounds that keep a sheet cheap.
    perMetre.x = std::clamp(perMetre.x, 4.0, 2000.0);
    // When no sampled point is in view the values are still zero, and the clamp lifts them to 4.
    perMetre.y = std::clamp(perMetre.y, 4.0, 2000.0);
    const double pixels = perMetre.x * width * perMetre.y * height;
    // Both axes shrink by the same factor, hence the square root: 12 million pixels give
    // sqrt(0.25), half along each axis. This may take a value below the lower bound of 4.
    if (pixels > maxSheetPixels)
        perMetre *= std::sqrt(maxSheetPixels / pixels);
    return perMetre;
}

Sheet RoadsideCanvas::SheetFor(const WorldPlane& plane, double width, double height) const
{
    const cv::Point2d resolution = Resolution(plane, width, height);
    return Sheet(width, height, resolution.x, resolution.y);
}

void RoadsideCanvas::Paint(const WorldPlane& plane, const Sheet& sheet)
{
    // The top of the plane comes first, because v runs upwards in the world while the rows of the
    // sheet run downwards.
    const std::vector<cv::Point2f> corners = {OnLayer(plane.At(0, sheet.Height())),
                                              OnLayer(plane.At(sheet.Width(), sheet.Height())),
                                              OnLayer(plane.At(sheet.Width(), 0)), OnLayer(plane.At(0, 0))};
    const cv::Rect bounds = cv::boundingRect(corners) & cv::Rect(0, 0, colour.cols, colour.rows);
    if (bounds.width < 1 || bounds.height < 1)
        return;
    const float w = static_cast<float>(sheet.Colour().cols), h = static_cast<float>(sheet.Colour().rows);
    const std::vector<cv::Point2f> source = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    std::vector<cv::Point2f> local;
    // The corners are moved to the clipped bounds but not clipped themselves; otherwise the
    // perspective of a partly visible sheet would be bent.
    for (const auto& c : corners)
        local.emplace_back(c.x - bounds.x, c.y - bounds.y);
    const cv::Mat warp = cv::getPerspectiveTransform(source, local);
    cv::Mat seen, alpha;
    // Colour is repeated past the edge so that interpolation does not mix in black, while opacity
    // drops to zero there and so cuts out the sheet's shape.
    cv::warpPerspective(sheet.Colour(), seen, warp, bounds.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::warpPerspective(sheet.Opacity(), alpha, warp, bounds.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    for (int y = 0; y < bounds.height; ++y) {
        auto* px = colour.ptr<cv::Vec3b>(bounds.y + y) + bounds.x;
        auto* cover = coverage.ptr<uint8_t>(bounds.y + y) + bounds.x;
        const auto* s = seen.ptr<cv::Vec3b>(y);
        const auto* a = alpha.ptr<uint8_t>(y);
        for (int x = 0; x < bounds.width; ++x) {
            if (a[x] == 0)
                continue;
            // The new colour is weighted by its opacity and the old one, already weighted, is only
            // dimmed. A value of 200 at opacity 128 on an empty layer is stored as 100 with
            // coverage 128.
            for (int c = 0; c < 3; ++c)
                px[x][c] = static_cast<uint8_t>((s[x][c] * a[x] + px[x][c] * (255 - a[x])) / 255);
            cover[x] = static_cast<uint8_t>(a[x] + cover[x] * (255 - a[x]) / 255);
        }
    }
}

// The polygon must be convex. It is opaque, so its colour needs no weighting, and its hard edges
// are softened when ComposeOnto shrinks the layer.
void RoadsideCanvas::Fill(const std::vector<cv::Point3d>& polygon, cv::Scalar bgr)
{
    std::vector<cv::Point> points;
    for (const auto& p : polygon) {
        const cv::Point2f q = OnLayer(p);
        points.emplace_back(cvRound(q.x), cvRound(q.y));
    }
    cv::fillConvexPoly(colour, points, bgr);
    cv::fillConvexPoly(coverage, points, cv::Scalar(255));
}

void RoadsideCanvas::ComposeOnto(cv::Mat& bgr, const cv::Mat& allowed) const
{
    cv::Mat small, cover;
    // Averaging weighted colours keeps edges right. If two of four layer pixels hold 200 and the
    // others are empty, the result is 100 with coverage 128, and over a frame value of 100 that
    // gives 100 + 49 = 149.
    cv::resize(colour, small, region.size(), 0, 0, cv::INTER_AREA);
    cv::resize(coverage, cover, region.size(), 0, 0, cv::INTER_AREA);
    // The region may reach beyond the frame. Only the shared part is visited, and region.x and
    // region.y are subtracted to find the matching layer pixel.
    const cv::Rect inFrame = region & cv::Rect(0, 0, bgr.cols, bgr.rows);
    for (int y = inFrame.y; y < inFrame.y + inFrame.height; ++y) {
        auto* px = bgr.ptr<cv::Vec3b>(y);
        const auto* ok = allowed.ptr<uint8_t>(y);
        const auto* s = small.ptr<cv::Vec3b>(y - region.y);
        const auto* a = cover.ptr<uint8_t>(y - region.y);
        for (int x = inFrame.x; x < inFrame.x + inFrame.width; ++x) {
            const int i = x - region.x;
            if (!ok[x] || a[i] == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                px[x][c] = cv::saturate_cast<uint8_t>(s[i][c] + px[x][c] * (255 - a[i]) / 255);
        }
    }
}

} // namespace SceneGen
