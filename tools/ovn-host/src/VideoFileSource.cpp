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
    int result = avformat_open_input(&opened, path.c_str(), nullptr, nullptr);
    if (result < 0)
        throw InputError("cannot open " + path + ": " + AvText(result));
    format.reset(opened);
    result = avformat_find_stream_info(format.get(), nullptr);
    if (result < 0)
        throw InputError("cannot read " + path + ": " + AvText(result));
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || decoder == nullptr)
        throw InputError(path + " has no video stream");
    AVStream* video = format->streams[stream];
    codec.reset(avcodec_alloc_context3(decoder));
    if (codec == nullptr || avcodec_parameters_to_context(codec.get(), video->codecpar) < 0)
        throw InputError("cannot set up the decoder for " + path);
    codec->thread_count = 1;
    codec->err_recognition |= AV_EF_CRCCHECK | AV_EF_BITSTREAM;
    result = avcodec_open2(codec.get(), decoder, nullptr);
    if (result < 0)
        throw InputError("cannot open the decoder for " + path + ": " + AvText(result));
    picture.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (picture == nullptr || packet == nullptr)
        throw InputError("out of memory decoding " + path);
    const AVRational frameRate = av_guess_frame_rate(format.get(), video, nullptr);
    rate = frameRate.num > 0 && frameRate.den > 0 ? av_q2d(frameRate) : 0;
    expected = video->nb_frames > 0 ? static_cast<long>(video->nb_frames) : 0;
    if (expected == 0 && rate > 0 && format->duration > 0)
        expected = static_cast<long>(std::llround(format->duration * rate / AV_TIME_BASE));
}

bool VideoFileSource::Receive(Frame& frame)
{
    while (true) {
        const int result = avcodec_receive_frame(codec.get(), picture.get());
        if (result < 0)
            return false;
        if (!IsDamaged(*picture))
            break;
        ++corrupt;
        av_frame_unref(picture.get());
    }
    Convert(frame);
    av_frame_unref(picture.get());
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
        const int read = av_read_frame(format.get(), packet.get());
        if (read < 0) {
            flushing = true;
            avcodec_send_packet(codec.get(), nullptr);
            continue;
        }
        // A packet the decoder refuses is a corrupt frame: skip it and go on.
        if (!SendVideoPacket(*codec, *packet, stream))
            ++corrupt;
        av_packet_unref(packet.get());
    }
    return false;
}

void VideoFileSource::Convert(Frame& frame)
{
    if (converter.Convert(*picture, frame) != Conversion::Done)
        throw InputError("cannot convert the pictures of " + path);

    const AVStream* video = format->streams[stream];
    int64_t pts = picture->best_effort_timestamp;
    uint64_t offsetMs = 0;
    if (pts != AV_NOPTS_VALUE) {
        if (!havePts) {
            firstPts = pts;
            havePts = true;
        }
        offsetMs = static_cast<uint64_t>(
            std::max<int64_t>(0, av_rescale_q(pts - firstPts, video->time_base, AVRational{1, 1000})));
    } else if (rate > 0) {
        offsetMs = static_cast<uint64_t>(std::llround(decoded * 1000.0 / rate));
    }
    frame.timeMs = startTimeMs + offsetMs;
}

} // namespace OvnHost
