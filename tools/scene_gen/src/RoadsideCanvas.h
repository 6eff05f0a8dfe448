#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "SceneGen/RoadCamera.h"
#include "Sheet.h"

namespace SceneGen {

// A flat rectangle in the world: a corner and the directions of its width (u) and height (v).
struct WorldPlane {
    cv::Point3d origin, u, v;
    cv::Point3d At(double a, double b) const { return origin + u * a + v * b; }
};

// Draws world surfaces as the road camera sees them, finer than the frame, onto a layer that is then laid over the
// frame. Later drawings cover earlier ones: draw far to near.
class RoadsideCanvas {
public:
    static constexpr int supersampling = 2;

    // region: the part of the frame the layer covers.
    RoadsideCanvas(const RoadCamera& camera, cv::Rect region);

    // Whether any of the plane's width x height rectangle falls on the layer.
    bool Sees(const WorldPlane& plane, double width, double height) const;

    // Pixels per metre a sheet for the plane's width x height needs along u and v.
    cv::Point2d Resolution(const WorldPlane& plane, double width, double height) const;

    // A sheet ready to draw on for that rectangle of the plane.
    Sheet SheetFor(const WorldPlane& plane, double width, double height) const;

    void Paint(const WorldPlane& plane, const Sheet& sheet);
    void Fill(const std::vector<cv::Point3d>& polygon, cv::Scalar bgr);

    // Lays the layer over the frame where allowed (CV_8U, frame size) is set.
    void ComposeOnto(cv::Mat& bgr, const cv::Mat& allowed) const;

private:
    cv::Point2f OnLayer(const cv::Point3d& p) const;

    RoadCamera camera;
    cv::Rect region;
    cv::Mat colour;   // premultiplied by coverage
    cv::Mat coverage; // CV_8U
};

} // namespace SceneGen
