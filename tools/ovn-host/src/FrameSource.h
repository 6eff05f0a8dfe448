#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Frame.h"

namespace OvnHost {

// Raised for input that cannot be used; the message names the cause.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Fills the next frame; false at the end.
    virtual bool Next(Frame& frame) = 0;
    // Frames expected in all, 0 when unknown.
    virtual long ExpectedFrames() const = 0;
    // Frames per second of the input, 0 when unknown.
    virtual double FrameRate() const = 0;
    // Frames that could not be decoded and were skipped.
    virtual long CorruptFrames() const { return 0; }
    // Live sources: frames dropped because processing fell behind, and times the source
    // was reached again after it was lost.
    virtual long DroppedFrames() const { return 0; }
    virtual long Reconnects() const { return 0; }
    // Ends a live source: Next hands out what it holds, then answers false. Thread safe.
    virtual void Stop() {}
};

// How live inputs (rtsp://, http(s)://, /dev/videoN) are read.
struct LiveOptions {
    bool rtspUdp = false;    // RTP over UDP; by default interleaved in the RTSP connection (TCP)
    bool rtspListen = false; // wait for an encoder to push the stream (RTSP ANNOUNCE and RECORD)
    int timeoutMs = 10000;   // the longest a connection or a read may take
    int firstRetryMs = 500;  // the wait before reconnecting, doubled after each failure
    int longestRetryMs = 10000;
    int queueFrames = 3; // decoded frames waiting for the detector; beyond, the oldest is dropped
};

struct SourceOptions {
    // Added to every time stamp (milliseconds since 1970); files count from their start.
    uint64_t startTimeMs = 1'700'000'000'000ULL;
    double imageFrameRate = 25; // for folders of images
    // Demo scene.
    int sceneWidth = 1280;
    int sceneHeight = 720;
    int sceneFrames = 250;
    int sceneVehicles = 6;
    unsigned sceneSeed = 1;
    LiveOptions live;
};

// A video file, a folder of images, a live source, or (empty path) the generated demo
// scene. The channel names the input in log lines.
std::unique_ptr<FrameSource> OpenSource(const std::string& path, const SourceOptions& options, int channel = 0);

struct PropertySetting;

// Properties the demo scene needs: its countries and its speed calibration.
std::vector<PropertySetting> DemoSettings(const SourceOptions& options);

// The truth of the demo scene OpenSource("") renders, as the generator writes it.
std::string DemoSceneTruth(const SourceOptions& options);

} // namespace OvnHost
