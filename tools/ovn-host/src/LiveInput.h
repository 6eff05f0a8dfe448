#pragma once

#include <string>

namespace OvnHost {

// What an input names: a file or folder, or a live source FFmpeg reads as it comes.
enum class InputKind { File, Rtsp, Http, Device };

InputKind KindOfInput(const std::string& input);

// Empty when a live input is well formed (scheme, host, bounded length, no spaces or
// control characters; devices as /dev/videoN); otherwise what is wrong with it.
std::string LiveInputProblem(const std::string& input);

// The URL without the user and password, for log lines.
std::string RedactedUrl(const std::string& url);

} // namespace OvnHost
