/*
 * Turns an input path into a source of frames, and supplies the built-in demo with its truth and
 * matching detector settings. The demo's three users, SceneSource, DemoSceneTruth and
 * DemoSettings, each build a generator of their own from DemoConfig. Sharing that one function,
 * seed included, keeps pictures, truth and calibration about the same scene.
 */
#include <algorithm>
#include <filesystem>

#include <opencv2/imgproc.hpp>

#include "FrameSource.h"
#include "ImageFolderSource.h"
#include "LiveInput.h"
#include "LiveSource.h"
#include "Properties.h"
#include "SceneGen/SceneGenerator.h"
#include "VideoFileSource.h"

namespace OvnHost {

namespace {
SceneGen::SceneConfig DemoConfig(const SourceOptions& options)
{
    SceneGen::SceneConfig config;
    // Clearing the lowest bit makes the size even (1281 becomes 1280), as I420 needs: its colour
    // planes have half the width and half the height.
    config.width = options.sceneWidth & ~1;
    config.height = options.sceneHeight & ~1;
    config.frames = options.sceneFrames;
    config.vehicles = options.sceneVehicles;
    config.seed = options.sceneSeed;
    config.cameraHeightM = SceneGen::demoCameraHeightM;
    return config;
}

// The embedded demo: a generated road scene, rendered frame by frame.
class SceneSource final : public FrameSource {
public:
    explicit SceneSource(const SourceOptions& options) : generator(DemoConfig(options)) {}
    bool Next(Frame& frame) override
    {
        // Read before Next, which moves the generator on; the time set below must be that of the
        // frame just drawn.
        const int index = generator.FrameIndex();
        if (!generator.Next(bgr))
            return false;
        cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
        frame.Allocate(bgr.cols, bgr.rows);
        // I420 puts the Y, U and V planes one after the other in a single block: 1280 x 720 gives
        // 921600 bytes of Y, then 230400 each of U and V. The sizes come from Allocate, so it has
        // to run first.
        const uint8_t* data = i420.ptr<uint8_t>();
        std::copy(data, data + frame.y.size(), frame.y.begin());
        data += frame.y.size();
        std::copy(data, data + frame.u.size(), frame.u.begin());
        data += frame.u.size();
        std::copy(data, data + frame.v.size(), frame.v.begin());
        frame.timeMs = generator.FrameTimeMs(index);
        return true;
    }
    long ExpectedFrames() const override { return generator.Truth().config.frames; }
    double FrameRate() const override { return generator.Truth().config.fps; }

private:
    SceneGen::SceneGenerator generator;
    cv::Mat bgr, i420;
};
} // namespace

// An empty path is the demo, a live address a LiveSource, a folder a set of pictures, and anything
// else that exists a video file. Throws InputError otherwise.
std::unique_ptr<FrameSource> OpenSource(const std::string& path, const SourceOptions& options, int channel)
{
    if (path.empty())
        return std::make_unique<SceneSource>(options);
    const InputKind kind = KindOfInput(path);
    if (kind != InputKind::File) {
        const std::string problem = LiveInputProblem(path);
        // The address may carry a password, so only its redacted form goes into the message.
        if (!problem.empty())
            throw InputError(problem + ": " + RedactedUrl(path));
        return std::make_unique<LiveSource>(path, kind, options.live, channel);
    }
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        throw InputError("no such file or folder: " + path);
    if (std::filesystem::is_directory(status))
        return std::make_unique<ImageFolderSource>(path, options.startTimeMs, options.imageFrameRate);
    return std::make_unique<VideoFileSource>(path, options.startTimeMs);
}

std::string DemoSceneTruth(const SourceOptions& options)
{
    SceneGen::SceneGenerator generator(DemoConfig(options));
    return generator.TruthJson();
}

std::vector<PropertySetting> DemoSettings(const SourceOptions& options)
{
    const SceneGen::SceneGenerator generator(DemoConfig(options));
    const auto& truth = generator.Truth();
    std::string countries;
    for (const auto& country : SceneGen::PlateCountries())
        countries += (countries.empty() ? "" : ";") + country;
    // Reports at each track's end: only those carry a speed and the whole track's reading
    // (the plug-in's own default forces a report as soon as a track is sure enough).
    std::vector<PropertySetting> settings = {ParseSetting("countries", countries),
                                             ParseSetting("SpeedCalculation", "Kmph"),
                                             ParseSetting("forceReportTimeout", "0")};
    const auto& calibration = truth.calibration;
    // Without four corners and a real size there is nothing to calibrate by, and the three
    // calibration settings are left out together.
    if (calibration.corners.size() == 4 && calibration.widthM > 0 && calibration.lengthM > 0) {
        Polylines area(1);
        // Pixels become fractions of the picture: x 320 of 1280 gives 0.25. Corners outside the
        // picture are moved to its edge.
        for (const auto& corner : calibration.corners)
            area[0].push_back({std::clamp(corner.x / truth.config.width, 0.0f, 1.0f),
                               std::clamp(corner.y / truth.config.height, 0.0f, 1.0f)});
        settings.push_back({"SpeedCalcCalibAreaWidth", calibration.widthM, std::to_string(calibration.widthM)});
        settings.push_back({"SpeedCalcCalibAreaHeight", calibration.lengthM, std::to_string(calibration.lengthM)});
        settings.push_back({"SpeedCalcCalibArea", area, "scene calibration"});
    }
    return settings;
}

} // namespace OvnHost
