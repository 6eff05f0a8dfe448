#include "AvPictures.h"

namespace OvnHost {

bool IsDamaged(const AVFrame& picture)
{
    return picture.decode_error_flags != 0 || (picture.flags & AV_FRAME_FLAG_CORRUPT) != 0;
}

bool SendVideoPacket(AVCodecContext& codec, const AVPacket& packet, int videoStream)
{
    if (packet.stream_index != videoStream)
        return true;
    return avcodec_send_packet(&codec, &packet) >= 0 && (packet.flags & AV_PKT_FLAG_CORRUPT) == 0;
}

Conversion PictureConverter::Convert(const AVFrame& picture, Frame& frame)
{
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
    uint8_t* planes[4] = {frame.y.data(), frame.u.data(), frame.v.data(), nullptr};
    const int strides[4] = {frame.width, frame.ChromaWidth(), frame.ChromaWidth(), 0};
    sws_scale(scaler.get(), picture.data, picture.linesize, 0, picture.height, planes, strides);
    return Conversion::Done;
}

} // namespace OvnHost
