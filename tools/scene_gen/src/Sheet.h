#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "FontBook.h"

namespace SceneGen {

// The picture of one flat surface, addressed in metres: u along its width, v up from its bottom edge. Each direction
// has its own resolution, so a surface seen at a grazing angle is drawn only as finely as the camera will see it.
// Pixels start transparent.
class Sheet {
public:
    Sheet(double widthM, double heightM, double pixelsPerMetreU, double pixelsPerMetreV);

    double Width() const { return width; }
    double Height() const { return height; }
    const cv::Mat& Colour() const { return colour; }
    const cv::Mat& Opacity() const { return opacity; }

    void Fill(double u0, double v0, double u1, double v1, cv::Scalar bgr);
    void FillPolygon(const std::vector<cv::Point2d>& points, cv::Scalar bgr);
    void FillEllipse(cv::Point2d centre, cv::Size2d radii, cv::Scalar bgr);
    // Draws text whose letters fit the box (shrunk to its width if need be), left, centred or right (align -1, 0, 1).
    void Text(const std::string& text, double u0, double v0, double u1, double v1, const FontBook& fonts, int font,
              cv::Scalar bgr, int align = 0);
    // Adds zero-mean noise to the opaque pixels: grain grainM across, amplitude in grey levels.
    void Grain(cv::RNG& random, double amplitude, double grainM);
    // Lays another sheet of the same size over this one.
    void Over(const Sheet& top);
    // Leaves only the pixels where mask (CV_8U, the sheet's size) is set.
    void Cut(const cv::Mat& mask);

    cv::Rect Pixels(double u0, double v0, double u1, double v1) const;
    cv::Point Pixel(cv::Point2d at) const;

private:
    double width, height, perU, perV;
    cv::Mat colour;  // BGR
    cv::Mat opacity; // CV_8U
};

} // namespace SceneGen
