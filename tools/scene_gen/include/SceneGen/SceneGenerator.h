#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "SceneGen/PlateRenderer.h"
#include "SceneGen/RoadCamera.h"

namespace SceneGen {

// Where a plate-reading camera usually hangs: the demo scene's, so that it shows a usual site.
constexpr double demoCameraHeightM = 5.5;

struct SceneConfig {
    int width = 1920;
    int height = 1080;
    double fps = 25;
    int frames = 250;
    uint32_t seed = 1;
    int vehicles = 6; // spread over the scene's duration
    bool motionBlur = true;
    double noiseSigma = 3.0; // grey levels
    bool lightingChanges = true;
    bool occlusion = true;              // a lamp post in front of one lane
    bool surroundings = true;           // kerbs, pavements, railings, shop fronts, signs and hedges
                                        // beside the road; false: a bare green verge
    std::vector<std::string> countries; // empty: all of PlateCountries()
    double cameraHeightM = 0;           // 0: drawn from the seed, 3-12 m
};

// Where one plate is on one frame.
struct PlateSighting {
    int frame = 0;
    uint64_t timeMs = 0;
    cv::Rect box;                     // upright bounding box of the plate in the picture
    std::vector<cv::Point2f> corners; // top-left, top-right, bottom-right, bottom-left
    bool occluded = false;            // partly hidden by the post or the frame edge
};

struct VehicleTruth {
    int id = 0;
    PlateSpec plate;
    std::string kind;          // "car", "van" or "lorry"
    double plateHeightM = 0.5; // of the plate's centre above the road
    std::string direction;     // "incoming" (towards the camera) or "outgoing"
    double speedMps = 0;       // along the road
    std::vector<PlateSighting> sightings;
};

// A rectangle marked on the road, as seen in the picture.
struct Calibration {
    std::vector<cv::Point2f> corners; // top-left, top-right, bottom-right, bottom-left (pixels)
    double widthM = 0;                // across the road
    double lengthM = 0;               // along the road
};

struct SceneTruth {
    SceneConfig config;
    Calibration calibration;
    std::vector<VehicleTruth> vehicles;
};

// Renders a road seen by a fixed camera, with vehicles carrying plates driving towards
// or away from it; frame by frame, deterministic for a seed.
class SceneGenerator {
public:
    explicit SceneGenerator(SceneConfig config);

    // Renders the next frame into bgr (reused); false after the last frame.
    bool Next(cv::Mat& bgr);
    int FrameIndex() const { return frameIndex; }
    uint64_t FrameTimeMs(int frame) const;

    // Complete truth of the whole scene (known before rendering).
    const SceneTruth& Truth() const { return truth; }

    // Truth as a JSON document.
    std::string TruthJson() const;

    const RoadCamera& Camera() const { return camera; }

private:
    struct Car {
        int truthIndex = 0;
        double lane = 0;     // lateral position of the car's centre, metres
        double z0 = 0;       // distance at its first frame, metres
        double velocity = 0; // metres per second, negative towards the camera
        int startFrame = 0;
        int endFrame = 0;
        cv::Scalar bodyColour;
        double widthM = 1.8, heightM = 1.5, lengthM = 4.3;
        double plateHeightM = 0.5; // of the plate's centre
        double bonnetM = 0.9;      // top of the face that carries the plate
        cv::Mat plateImage;
    };

    void PlaceCamera();
    void Plan();
    void DrawBackground(cv::Mat& bgr);
    void DrawCar(cv::Mat& bgr, const Car& car, double z, bool record);

    SceneConfig config;
    SceneTruth truth;
    std::vector<Car> cars;
    cv::Mat background;
    cv::Mat noise;
    std::mt19937 rng;
    cv::RNG pixelNoise; // own generator: OpenCV's shared one would make scenes depend on history
    int frameIndex = 0;
    RoadCamera camera;
    std::mt19937 geometry;        // camera and vehicle shapes: apart, so plates, colours and speeds stay as they were
    double nearZ = 12, farZ = 29; // where vehicles enter and leave, metres along the road
    double postX = 0;             // picture column of the lamp post
};

} // namespace SceneGen
