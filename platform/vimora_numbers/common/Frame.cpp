/*
 * Builds a picture's description by handing each constructor argument straight to its member;
 * nothing is computed here, so the values must already agree.
 */
#include "VimoraNumbers/VimoraNumbers.h"

namespace VimoraNumbers {

Frame::Frame(const uint8_t* pixels, int32_t frameWidth, int32_t frameHeight, int32_t rowStep, FrameDevice frameDevice,
             FrameColor frameColor, uint64_t label, uint64_t microseconds)
    : data(pixels), width(frameWidth), height(frameHeight), step(rowStep), device(frameDevice), color(frameColor),
      frameLabel(label), timestampMicrosecond(microseconds)
{
}

} // namespace VimoraNumbers
