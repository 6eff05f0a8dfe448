/*
 * Turns a video file into timed I420 frames, one for each successful call of Next. The constructor
 * opens the file and its decoder and throws InputError when it cannot, so an object that exists is
 * ready to read. Next takes pictures out of the decoder, feeds it packets when it has none to
 * give, and flushes it at the end of the input. Receive skips damaged pictures, and Convert fills
 * the frame and stamps its time.
 */
#include "VideoFileSource.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "AvError.h"

namespace OvnHost {

VideoFileSource::VideoFileSource(const std::string& filePath, uint64_t start) : path(filePath), startTimeMs(start)
{
    Open();
}

void VideoFileSource::Open()
{
    av_log_set_level(AV_LOG_FATAL);
    AVFormatContext* opened = nullptr;
    // On failure libavformat frees the context itself, so format takes ownership only after
    // success.
    int result = avformat_open_input(&opened, path.c_str(), nullptr, nullptr);
    if (result < 0)
        throw InputError("cannot open " + path + ": " + AvText(result));
    format.reset(opened);
    // The file decoder is strict: a damaged frame is counted and skipped, not concealed.
    OpenedDecoder decoder = OpenVideoDecoder(*format, 1, AV_EF_CRCCHECK | AV_EF_BITSTREAM);
    switch (decoder.failure) {
    case DecoderFailure::None:
        break;
    case DecoderFailure::StreamInfo:
        throw InputError("cannot read " + path + ": " + AvText(decoder.code));
    case DecoderFailure::NoVideo:
        throw InputError(path + " has no video stream");
    case DecoderFailure::SetUp:
        throw InputError("cannot set up the decoder for " + path);
    case DecoderFailure::Open:
        throw InputError("cannot open the decoder for " + path + ": " + AvText(decoder.code));
    case DecoderFailure::Memory:
        throw InputError("out of memory decoding " + path);
    }
    video = std::move(decoder.video);
    const AVStream* stream = format->streams[video.stream];
    expected = stream->nb_frames > 0 ? static_cast<long>(stream->nb_frames) : 0;
    // Without a stored frame count, the duration in microseconds gives an estimate: 10,000,000 at
    // 25 frames per second makes 250.
    if (expected == 0 && video.rate > 0 && format->duration > 0)
        expected = static_cast<long>(std::llround(format->duration * video.rate / AV_TIME_BASE));
}

bool VideoFileSource::Receive(Frame& frame)
{
    while (true) {
        // A negative result may mean that more input is needed or that nothing is left; Next tells
        // these apart by flushing.
        const int result = avcodec_receive_frame(video.codec.get(), video.picture.get());
        if (result < 0)
            return false;
        if (!IsDamaged(*video.picture))
            break;
        ++corrupt;
        av_frame_unref(video.picture.get());
    }
    Convert(frame);
    av_frame_unref(video.picture.get());
    ++decoded;
    return true;
}

bool VideoFileSource::Next(Frame& frame)
{
    while (!finished) {
        if (Receive(frame))
            return true;
        if (flushing) {
            finished = true;
            break;
        }
        const int read = av_read_frame(format.get(), video.packet.get());
        if (read < 0) {
            flushing = true;
            // The null packet starts draining: pictures the decoder still holds come out through
            // Receive, and finished is set once that yields nothing.
            avcodec_send_packet(video.codec.get(), nullptr);
            continue;
        }
        // A packet the decoder refuses is a corrupt frame: skip it and go on.
        if (!SendVideoPacket(*video.codec, *video.packet, video.stream))
            ++corrupt;
        av_packet_unref(video.packet.get());
    }
    return false;
}

void VideoFileSource::Convert(Frame& frame)
{
    if (converter.Convert(*video.picture, frame) != Conversion::Done)
        throw InputError("cannot convert the pictures of " + path);

    const AVStream* stream = format->streams[video.stream];
    int64_t pts = video.picture->best_effort_timestamp;
    uint64_t offsetMs = 0;
    if (pts != AV_NOPTS_VALUE) {
        if (!havePts) {
            firstPts = pts;
            havePts = true;
        }
        // Times count from the first timestamp seen, and earlier ones are clamped to 0. With a
        // time base of 1/90000, 3600 ticks past firstPts become 40 ms.
        offsetMs = static_cast<uint64_t>(
            std::max<int64_t>(0, av_rescale_q(pts - firstPts, stream->time_base, AVRational{1, 1000})));
    } else if (video.rate > 0) {
        // decoded does not yet include this picture, so at 25 frames per second the fourth one
        // gets 120 ms.
        offsetMs = static_cast<uint64_t>(std::llround(decoded * 1000.0 / video.rate));
    }
    frame.timeMs = startTimeMs + offsetMs;
}

} // namespace OvnHost
