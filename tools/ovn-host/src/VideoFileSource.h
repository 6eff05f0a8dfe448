#pragma once

#include "FrameSource.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace OvnHost {

// Decodes the best video stream of a file with libavformat/libavcodec and converts
// every picture to I420 with libswscale.
class VideoFileSource final : public FrameSource {
public:
    VideoFileSource(const std::string& path, uint64_t startTimeMs);
    ~VideoFileSource() override;
    VideoFileSource(const VideoFileSource&) = delete;
    VideoFileSource& operator=(const VideoFileSource&) = delete;

    bool Next(Frame& frame) override;
    long ExpectedFrames() const override { return expected; }
    double FrameRate() const override { return rate; }
    long CorruptFrames() const override { return corrupt; }

private:
    void Open();
    void Free();
    bool Receive(Frame& frame);
    void Convert(Frame& frame);

    std::string path;
    uint64_t startTimeMs;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    long expected = 0;
    double rate = 0;
    long corrupt = 0;
    long decoded = 0;
    bool flushing = false;
    bool finished = false;
    int64_t firstPts = 0;
    bool havePts = false;
};

} // namespace OvnHost
