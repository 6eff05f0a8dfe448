#pragma once

#include <opencv2/core.hpp>

#include "VimoraNumbers/Types.h"

namespace VimoraNumbers::Internal {

// Frames larger than this on a side are not read: they cannot be real video and
// would only cost memory.
constexpr int maxFrameSide = 16384;

// A native frame carries the host's luma in video range: black at videoBlack, white at videoWhite.
constexpr int videoBlack = 16, videoWhite = 235;

// True when the frame's pixels can be read here: host or GPU memory (GPU frames are
// copied to the host through the CUDA runtime), sane sizes, a row step that holds a
// whole row.
bool IsReadable(const Frame& frame);

// An 8-bit full-range grey picture of the frame in scratch: native (video-range luma)
// frames are spread to full range, BGR frames converted. Empty when the frame is not
// readable.
cv::Mat GreyOf(const Frame& frame, cv::Mat& scratch);

// A packed BGR picture of the frame (host BGR frames wrapped, others copied or expanded
// into scratch). Empty when the frame is not readable.
cv::Mat BgrOf(const Frame& frame, cv::Mat& scratch);

} // namespace VimoraNumbers::Internal
