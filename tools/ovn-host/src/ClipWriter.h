#pragma once

#include <string>

#include "Frame.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace OvnHost {

// Encodes I420 frames into a video file (container from the file name). Used to make
// short clips for the tests and the decoding benchmark.
class ClipWriter {
public:
    // encoder: an FFmpeg encoder name such as "mpeg4" or "libx264".
    ClipWriter(const std::string& path, int width, int height, int frameRate, const std::string& encoder = "mpeg4");
    ~ClipWriter();
    ClipWriter(const ClipWriter&) = delete;
    ClipWriter& operator=(const ClipWriter&) = delete;

    void Write(const Frame& frame);
    // Flushes the encoder and writes the trailer; called by the destructor if not before.
    void Close();

private:
    void Drain(bool flush);

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    long index = 0;
    bool closed = false;
};

} // namespace OvnHost
