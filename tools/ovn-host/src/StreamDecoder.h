#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "AvOwners.h"
#include "AvPictures.h"
#include "Frame.h"
#include "FrameSource.h"
#include "LiveInput.h"

namespace OvnHost {

enum class ReadOutcome { Picture, Ended, Failed };

// One connection to a live source: opens it through libavformat (libavdevice for capture
// devices), decodes its best video stream and converts each picture to I420. Every
// blocking FFmpeg call is bounded by the timeout and ends early once the stop flag is set.
class StreamDecoder {
public:
    StreamDecoder(std::string url, InputKind kind, const LiveOptions& options, const std::atomic<bool>& stop);
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Connects and sets up the decoder: empty when it worked, otherwise why not.
    std::string Open();
    // The next picture, without its time; on Ended or Failed, Problem says why.
    ReadOutcome Read(Frame& frame);

    const std::string& Problem() const { return problem; }
    int Width() const;
    int Height() const;
    double FrameRate() const { return video.rate; }
    long CorruptFrames() const { return corrupt; }

private:
    static int Interrupted(void* self) noexcept;
    void Arm(bool bounded); // starts the time the next FFmpeg call may take
    std::string Why(int code) const;
    bool Convert(Frame& frame);

    std::string url;
    InputKind kind;
    LiveOptions options;
    const std::atomic<bool>& stop;
    std::atomic<int64_t> deadlineNs{0}; // steady clock; 0: only the stop flag counts

    InputContextOwner input;
    VideoDecoder video;
    PictureConverter converter;
    long corrupt = 0;
    std::string problem;
    bool draining = false; // the stream has ended: what the decoder holds comes out
    ReadOutcome endOutcome = ReadOutcome::Ended;
    std::string endProblem;
};

} // namespace OvnHost
