/*
 * Opens a decoder for an input's video stream, feeds it packets and converts its pictures to I420.
 * OpenVideoDecoder comes first and returns the codec with a reusable picture and packet.
 * SendVideoPacket then feeds that codec, and IsDamaged and Convert work on the pictures received
 * from it.
 */
#include "AvPictures.h"

#include <utility>

namespace OvnHost {

bool IsDamaged(const AVFrame& picture)
{
    return picture.decode_error_flags != 0 || (picture.flags & AV_FRAME_FLAG_CORRUPT) != 0;
}

bool SendVideoPacket(AVCodecContext& codec, const AVPacket& packet, int videoStream)
{
    if (packet.stream_index != videoStream)
        return true;
    // A packet marked corrupt is still sent, and only then reported as false. The decoder also
    // refuses input while its output is full, so pictures must be received between packets.
    return avcodec_send_packet(&codec, &packet) >= 0 && (packet.flags & AV_PKT_FLAG_CORRUPT) == 0;
}

OpenedDecoder OpenVideoDecoder(AVFormatContext& input, int threads, int errorRecognition)
{
    // Each failure returns an empty decoder; whatever was already allocated is freed by its owner
    // on return.
    const auto failed = [](DecoderFailure failure, int code) { return OpenedDecoder{{}, failure, code}; };
    int result = avformat_find_stream_info(&input, nullptr);
    if (result < 0)
        return failed(DecoderFailure::StreamInfo, result);
    VideoDecoder video;
    const AVCodec* decoder = nullptr;
    video.stream = av_find_best_stream(&input, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (video.stream < 0 || decoder == nullptr)
        return failed(DecoderFailure::NoVideo, 0);
    AVStream* stream = input.streams[video.stream];
    video.codec.reset(avcodec_alloc_context3(decoder));
    // Copies the stream's size, format and extra data into the context, which the decoder needs
    // before it is opened.
    if (!video.codec || avcodec_parameters_to_context(video.codec.get(), stream->codecpar) < 0)
        return failed(DecoderFailure::SetUp, 0);
    // Threads and error recognition must be set before avcodec_open2 to take effect.
    video.codec->thread_count = threads;
    video.codec->err_recognition |= errorRecognition;
    result = avcodec_open2(video.codec.get(), decoder, nullptr);
    if (result < 0)
        return failed(DecoderFailure::Open, result);
    video.picture.reset(av_frame_alloc());
    video.packet.reset(av_packet_alloc());
    if (!video.picture || !video.packet)
        return failed(DecoderFailure::Memory, 0);
    const AVRational frameRate = av_guess_frame_rate(&input, stream, nullptr);
    // An unknown rate has a zero numerator and becomes 0; 30000/1001 becomes about 29.97.
    video.rate = frameRate.num > 0 && frameRate.den > 0 ? av_q2d(frameRate) : 0;
    return {std::move(video), DecoderFailure::None, 0};
}

Conversion PictureConverter::Convert(const AVFrame& picture, Frame& frame)
{
    // Clearing the lowest bit rounds down to even, as chroma has half the size each way: 1921
    // becomes 1920, and 1 becomes 0 and is refused.
    const int width = picture.width & ~1;
    const int height = picture.height & ~1;
    if (width <= 0 || height <= 0)
        return Conversion::NoSize;
    // The cached context is either kept or freed and replaced.
    scaler.reset(sws_getCachedContext(scaler.release(), picture.width, picture.height,
                                      static_cast<AVPixelFormat>(picture.format), width, height, AV_PIX_FMT_YUV420P,
                                      SWS_POINT, nullptr, nullptr, nullptr));
    if (!scaler)
        return Conversion::Unsupported;
    frame.Allocate(width, height);
    // Taken after Allocate, which may move the planes.
    uint8_t* planes[4] = {frame.y.data(), frame.u.data(), frame.v.data(), nullptr};
    // Rows are packed without padding, so each stride is the plane's width.
    const int strides[4] = {frame.width, frame.ChromaWidth(), frame.ChromaWidth(), 0};
    sws_scale(scaler.get(), picture.data, picture.linesize, 0, picture.height, planes, strides);
    return Conversion::Done;
}

} // namespace OvnHost
