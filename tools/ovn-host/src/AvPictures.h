#pragma once

#include "AvOwners.h"
#include "Frame.h"

namespace OvnHost {

// A decoded picture the decoder had to patch up: not handed on.
bool IsDamaged(const AVFrame& picture);

// Hands a packet to the decoder when it belongs to the video stream; false when the decoder
// refuses it or it is marked corrupt (a corrupt frame, skipped). Other streams' packets: true.
bool SendVideoPacket(AVCodecContext& codec, const AVPacket& packet, int videoStream);

// The best video stream of an opened input, with a decoder for it.
struct VideoDecoder {
    int stream = -1;
    CodecContextOwner codec;
    AvFrameOwner picture;
    AvPacketOwner packet;
    double rate = 0; // frames a second; 0 when the input does not say
};

// The step at which opening a decoder stopped, and FFmpeg's code where it gave one.
enum class DecoderFailure { None, StreamInfo, NoVideo, SetUp, Open, Memory };
struct OpenedDecoder {
    VideoDecoder video;
    DecoderFailure failure = DecoderFailure::None;
    int code = 0;
};

OpenedDecoder OpenVideoDecoder(AVFormatContext& input, int threads, int errorRecognition);

enum class Conversion { Done, NoSize, Unsupported };

// Turns decoded pictures into I420 frames of even size; keeps its scaler between pictures.
class PictureConverter {
public:
    Conversion Convert(const AVFrame& picture, Frame& frame);

private:
    ScalerOwner scaler;
};

} // namespace OvnHost
