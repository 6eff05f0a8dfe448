#pragma once

#include "AvOwners.h"
#include "AvPictures.h"
#include "FrameSource.h"

namespace OvnHost {

// Decodes the best video stream of a file with libavformat/libavcodec and converts
// every picture to I420 with libswscale.
class VideoFileSource final : public FrameSource {
public:
    VideoFileSource(const std::string& path, uint64_t startTimeMs);

    bool Next(Frame& frame) override;
    long ExpectedFrames() const override { return expected; }
    double FrameRate() const override { return video.rate; }
    long CorruptFrames() const override { return corrupt; }

private:
    void Open();
    bool Receive(Frame& frame);
    void Convert(Frame& frame);

    std::string path;
    uint64_t startTimeMs;
    InputContextOwner format;
    VideoDecoder video;
    PictureConverter converter;
    long expected = 0;
    long corrupt = 0;
    long decoded = 0;
    bool flushing = false;
    bool finished = false;
    int64_t firstPts = 0;
    bool havePts = false;
};

} // namespace OvnHost
