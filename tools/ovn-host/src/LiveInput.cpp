/*
 * Sorts input names into files, network streams and capture devices, checks the live ones before
 * they are opened, and strips credentials from URLs for logging. The kind is decided by prefix
 * alone, and the check builds on it. These functions work on the text only and open nothing.
 */
#include "LiveInput.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace OvnHost {

namespace {
constexpr size_t kMaxUrl = 2048;

std::string LowerScheme(const std::string& input)
{
    const auto end = input.find("://");
    if (end == std::string::npos)
        return "";
    std::string scheme = input.substr(0, end);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}
} // namespace

// Whatever matches no live prefix is a File, including URLs with other schemes.
InputKind KindOfInput(const std::string& input)
{
    const std::string scheme = LowerScheme(input);
    if (scheme == "rtsp" || scheme == "rtsps")
        return InputKind::Rtsp;
    if (scheme == "http" || scheme == "https")
        return InputKind::Http;
    if (input.rfind("/dev/video", 0) == 0)
        return InputKind::Device;
    return InputKind::File;
}

// Files get no check here and count as having no problem. The length is tested before the text is
// scanned or matched.
std::string LiveInputProblem(const std::string& input)
{
    const InputKind kind = KindOfInput(input);
    if (kind == InputKind::File)
        return "";
    if (input.size() > kMaxUrl)
        return "a live input is at most 2048 characters long";
    const bool printable = std::all_of(input.begin(), input.end(), [](char c) { return c > ' ' && c != '\x7f'; });
    if (!printable)
        return "a live input has no spaces or control characters";
    // KindOfInput looked only at the prefix, so the full name is matched here: /dev/video0 passes,
    // /dev/video and /dev/video1234 do not.
    if (kind == InputKind::Device) {
        static const std::regex device("/dev/video[0-9]{1,3}");
        return std::regex_match(input, device) ? "" : "a capture device is named /dev/videoN";
    }
    // The "://" is certain to be found, because an Rtsp or Http kind was recognized by it.
    const std::string rest = input.substr(input.find("://") + 3);
    const auto hostEnd = rest.find_first_of("/?#");
    const std::string authority = rest.substr(0, hostEnd);
    // Drops everything up to the last '@'. For user@:554 this leaves ":554", a port without a
    // host, which is refused below.
    const std::string host = authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
    if (host.empty() || host.front() == ':')
        return "a live URL names its host";
    return "";
}

std::string RedactedUrl(const std::string& url)
{
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return url;
    const auto start = schemeEnd + 3;
    const auto hostEnd = url.find_first_of("/?#", start);
    // Searches backwards from the end of the authority, so an '@' in the path or query is not
    // taken for credentials, and a user name or password that itself contains '@' is removed
    // whole.
    const auto at = url.rfind('@', hostEnd == std::string::npos ? url.size() : hostEnd);
    // Without an '@' in the authority there is nothing to strip.
    if (at == std::string::npos || at < start)
        return url;
    return url.substr(0, start) + url.substr(at + 1);
}

} // namespace OvnHost
