#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace SceneGen {

// A picture behind a US plate's characters, kept pale or out of their way.
enum class UsPlateScene { None, Mountains, Waves, Sun, Band };

// The look of one state's plate. Colours are BGR.
struct UsPlateDesign {
    const char* state;              // printed in small capitals above the characters
    const char* slogan;             // printed below them; "" for none
    cv::Scalar top, bottom;         // background, shaded from top to bottom
    cv::Scalar characters;          // the plate's text
    cv::Scalar stateInk, sloganInk; // the state name; the slogan
    UsPlateScene scene = UsPlateScene::None;
    cv::Scalar sceneColour;
    int stateFont = 0; // OpenCV Hershey font of the state name
};

const std::vector<UsPlateDesign>& UsPlateDesigns();

// Index of the design for a plate's text: fixed by the text, so that choosing it takes no random draw (scenes keep all
// their other vehicles when the designs change).
int UsPlateDesignFor(const std::string& text);

// Paints the background and its picture on a plate image.
void PaintUsPlateBackground(cv::Mat& plate, const UsPlateDesign& design);

} // namespace SceneGen
