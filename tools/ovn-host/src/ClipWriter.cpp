/*
 * Turns I420 frames into an encoded video file through FFmpeg. The constructor sets up the
 * container, the encoder and one reusable picture and writes the file header; Write copies a frame
 * into that picture and sends it to the encoder, and Drain moves finished packets to the file.
 * Encoders may hold frames back, so the last packets come out only when Close flushes, and the
 * trailer has to follow them.
 */
#include "ClipWriter.h"

#include <algorithm>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace OvnHost {

ClipWriter::ClipWriter(const std::string& path, int width, int height, int frameRate, const std::string& encoder)
{
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codecInfo = avcodec_find_encoder_by_name(encoder.c_str());
    if (codecInfo == nullptr)
        throw std::runtime_error("no FFmpeg encoder " + encoder);
    // The container is chosen from the extension of the path, so an unknown extension fails here.
    if (avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()) < 0 || format == nullptr)
        throw std::runtime_error("cannot make a video file " + path);
    stream = avformat_new_stream(format, nullptr);
    codec = avcodec_alloc_context3(codecInfo);
    picture = av_frame_alloc();
    packet = av_packet_alloc();
    if (stream == nullptr || codec == nullptr || picture == nullptr || packet == nullptr)
        throw std::runtime_error("out of memory writing " + path);
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick lasts one frame, so a frame's number serves as its time stamp: at 25 frames per
    // second, number 50 is shown at 2 s.
    codec->time_base = AVRational{1, frameRate};
    codec->framerate = AVRational{frameRate, 1};
    // One key frame at least every second of video.
    codec->gop_size = frameRate;
    // Two bits per pixel per second: 640 x 360 gives 460800 bit/s. The cast comes first so that
    // the product is made in 64 bits.
    codec->bit_rate = static_cast<int64_t>(width) * height * 2;
    // Some containers keep the codec headers once in the file header, not in the stream. The
    // encoder must know this before it is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (encoder == "libx264")
        av_opt_set(codec->priv_data, "preset", "ultrafast", 0);
    if (avcodec_open2(codec, codecInfo, nullptr) < 0)
        throw std::runtime_error("cannot open the encoder " + encoder);
    avcodec_parameters_from_context(stream->codecpar, codec);
    // Only a wish: avformat_write_header may choose another time base, which is why Drain rescales
    // every packet.
    stream->time_base = codec->time_base;
    if (!(format->oformat->flags & AVFMT_NOFILE) && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        throw std::runtime_error("cannot write " + path);
    if (avformat_write_header(format, nullptr) < 0)
        throw std::runtime_error("cannot write the header of " + path);
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    if (av_frame_get_buffer(picture, 0) < 0)
        throw std::runtime_error("out of memory writing " + path);
}

// An exception must not leave a destructor, so errors from Close end here. Close runs first
// because it still needs the codec, packet and output file.
ClipWriter::~ClipWriter()
{
    try {
        Close();
    } catch (...) {
    }
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&codec);
    if (format != nullptr && !(format->oformat->flags & AVFMT_NOFILE))
        avio_closep(&format->pb);
    avformat_free_context(format);
}

void ClipWriter::Write(const Frame& frame)
{
    // The encoder may still hold a reference to the last picture's buffer; this gives the picture
    // a buffer of its own before it is overwritten.
    av_frame_make_writable(picture);
    // Odd sizes round up, as in Frame: a width of 5 has 3 chroma columns.
    const int chromaWidth = (codec->width + 1) / 2, chromaHeight = (codec->height + 1) / 2;
    // Copied row by row because FFmpeg's rows may be padded to linesize while the frame's are
    // packed. A frame larger than the clip is cropped at the right and bottom.
    for (int row = 0; row < codec->height && row < frame.height; ++row)
        std::copy_n(&frame.y[static_cast<size_t>(row) * frame.width], std::min(codec->width, frame.width),
                    picture->data[0] + static_cast<ptrdiff_t>(row) * picture->linesize[0]);
    for (int row = 0; row < chromaHeight && row < frame.ChromaHeight(); ++row) {
        const size_t from = static_cast<size_t>(row) * frame.ChromaWidth();
        const int count = std::min(chromaWidth, frame.ChromaWidth());
        std::copy_n(&frame.u[from], count, picture->data[1] + static_cast<ptrdiff_t>(row) * picture->linesize[1]);
        std::copy_n(&frame.v[from], count, picture->data[2] + static_cast<ptrdiff_t>(row) * picture->linesize[2]);
    }
    picture->pts = index++;
    if (avcodec_send_frame(codec, picture) < 0)
        throw std::runtime_error("the encoder refused a frame");
    Drain(false);
}

void ClipWriter::Drain(bool flush)
{
    // A null frame tells the encoder that no more input comes, so it gives out what it held back.
    if (flush)
        avcodec_send_frame(codec, nullptr);
    // Ends when the encoder wants more input or, after a flush, has nothing left.
    // av_interleaved_write_frame takes over the packet's data and leaves it blank for the next
    // round.
    while (avcodec_receive_packet(codec, packet) == 0) {
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        av_interleaved_write_frame(format, packet);
    }
}

void ClipWriter::Close()
{
    if (closed || format == nullptr)
        return;
    closed = true;
    Drain(true);
    av_write_trailer(format);
}

} // namespace OvnHost
