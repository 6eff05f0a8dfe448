/*
 * Pairs FFmpeg object types with unique_ptr deleters, so that early returns and replaced owners
 * still free them. A deleter is not run for a null owner.
 */
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace OvnHost {

// Owners of FFmpeg objects: each is released exactly once, by its own release call.
struct InputContextRelease {
    // FFmpeg's call takes the pointer's address to null it; here that clears only the local
    // parameter.
    void operator()(AVFormatContext* context) const noexcept { avformat_close_input(&context); }
};
struct CodecContextRelease {
    void operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }
};
struct AvFrameRelease {
    void operator()(AVFrame* picture) const noexcept { av_frame_free(&picture); }
};
struct AvPacketRelease {
    // Also drops the packet's reference to its data.
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};
struct ScalerRelease {
    void operator()(SwsContext* scaler) const noexcept { sws_freeContext(scaler); }
};
struct DictionaryRelease {
    // FFmpeg calls that take a dictionary's address may replace it, so release ownership before
    // such a call and take the resulting pointer back afterwards.
    void operator()(AVDictionary* dictionary) const noexcept { av_dict_free(&dictionary); }
};

using InputContextOwner = std::unique_ptr<AVFormatContext, InputContextRelease>;
using CodecContextOwner = std::unique_ptr<AVCodecContext, CodecContextRelease>;
using AvFrameOwner = std::unique_ptr<AVFrame, AvFrameRelease>;
using AvPacketOwner = std::unique_ptr<AVPacket, AvPacketRelease>;
using ScalerOwner = std::unique_ptr<SwsContext, ScalerRelease>;
using DictionaryOwner = std::unique_ptr<AVDictionary, DictionaryRelease>;

} // namespace OvnHost
