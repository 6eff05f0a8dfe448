#pragma once

#include "AvOwners.h"
#include "Frame.h"

namespace OvnHost {

// A decoded picture the decoder had to patch up: not handed on.
bool IsDamaged(const AVFrame& picture);

// Hands a packet to the decoder when it belongs to the video stream; false when the decoder
// refuses it or it is marked corrupt (a corrupt frame, skipped). Other streams' packets: true.
bool SendVideoPacket(AVCodecContext& codec, const AVPacket& packet, int videoStream);

enum class Conversion { Done, NoSize, Unsupported };

// Turns decoded pictures into I420 frames of even size; keeps its scaler between pictures.
class PictureConverter {
public:
    Conversion Convert(const AVFrame& picture, Frame& frame);

private:
    ScalerOwner scaler;
};

} // namespace OvnHost
