// Writes a synthetic road scene as numbered PNG frames and its ground truth as JSON.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "SceneGen/SceneGenerator.h"

namespace {

void Usage()
{
    std::cerr << "usage: scene_gen OUTPUT_DIR [--width W] [--height H] [--frames N] [--vehicles N] [--seed S]\n"
                 "                [--fps F] [--no-blur] [--no-noise] [--no-lighting] [--no-occlusion]\n"
                 "                [--camera-height M] [--plain] [--truth-only] [--every N]\n";
}

} // namespace

// Exits with 0 on success, 1 when the output cannot be written and 2 for a bad command line. The
// first argument is taken as the output directory whatever it looks like; options start at the
// second.
int main(int argc, char** argv)
{
    if (argc < 2) {
        Usage();
        return 2;
    }
    SceneGen::SceneConfig config;
    bool truthOnly = false;
    int every = 1; // write every Nth frame; the scene still advances through all of them
    const std::filesystem::path out = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the value after an option and moves i past it, so the loop does not read it as an
        // option. For "--width 640" at index 2 it returns argument 3, and the loop goes on at 4.
        const auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--width")
            config.width = std::atoi(next());
        else if (arg == "--height")
            config.height = std::atoi(next());
        else if (arg == "--frames")
            config.frames = std::atoi(next());
        else if (arg == "--vehicles")
            config.vehicles = std::atoi(next());
        else if (arg == "--seed")
            config.seed = static_cast<uint32_t>(std::strtoul(next(), nullptr, 10));
        else if (arg == "--fps")
            config.fps = std::atof(next());
        else if (arg == "--camera-height")
            config.cameraHeightM = std::atof(next());
        else if (arg == "--no-blur")
            config.motionBlur = false;
        else if (arg == "--no-noise")
            config.noiseSigma = 0;
        else if (arg == "--no-lighting")
            config.lightingChanges = false;
        else if (arg == "--no-occlusion")
            config.occlusion = false;
        else if (arg == "--plain")
            config.surroundings = false;
        else if (arg == "--truth-only")
            truthOnly = true;
        else if (arg == "--every")
            every = std::max(1, std::atoi(next()));
        else {
            Usage();
            return 2;
        }
    }
    std::error_code ec;
    // A directory that already exists is no error here, so a scene can be written into the same
    // place again.
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::cerr << "scene_gen: cannot create " << out << ": " << ec.message() << "\n";
        return 1;
    }
    SceneGen::SceneGenerator generator(config);
    // The truth is known before rendering, so it can be written first. The temporary stream closes
    // at the end of this statement, before any frame is drawn.
    std::ofstream(out / "truth.json") << generator.TruthJson();
    if (truthOnly)
        return 0;
    cv::Mat frame;
    char name[32];
    while (generator.Next(frame)) {
        // Next has already moved the index on, so one less is the zero-based number of the picture
        // in frame.
        const int index = generator.FrameIndex() - 1;
        // With --every 5 the frames 0, 5 and 10 are written. Parsing keeps every at 1 or more, so
        // the division is defined.
        if (index % every != 0)
            continue;
        // The name carries the scene's own frame number, not a count of written files: frame 5
        // becomes frame_00005.png even when others are skipped.
        std::snprintf(name, sizeof name, "frame_%05d.png", index);
        if (!cv::imwrite((out / name).string(), frame)) {
            std::cerr << "scene_gen: cannot write " << (out / name) << "\n";
            return 1;
        }
    }
    std::cout << "scene_gen: " << generator.FrameIndex() << " frames in " << out << "\n";
    return 0;
}
