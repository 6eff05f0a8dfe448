#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/freetype.hpp>

namespace SceneGen {

// The outline fonts installed on the machine (OpenCV's Hershey fonts when there are none), drawn as ink masks for signs
// and posters.
class FontBook {
public:
    FontBook();

    int Count() const;

    // White ink on black (CV_8U), cropped to the ink; its letters are about pixelHeight tall.
    cv::Mat Ink(const std::string& text, int font, int pixelHeight) const;

private:
    std::vector<cv::Ptr<cv::freetype::FreeType2>> outlines;
};

} // namespace SceneGen
