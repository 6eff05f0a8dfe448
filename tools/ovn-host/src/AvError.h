#pragma once

#include <string>

extern "C" {
#include <libavutil/error.h>
}

namespace OvnHost {

// FFmpeg's words for one of its error codes.
inline std::string AvText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace OvnHost
