/*
 * Turns option texts into checked values and throws a UsageError for those it refuses. The numeric
 * options go through Number, which accepts a text only as a whole, and the callers then apply
 * their own ranges. DeclareOptions calls these functions from the callbacks it registers, so an
 * error ends the parse.
 */
#include "OptionValues.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace OvnHost {

namespace {
template <class T> T Number(const std::string& option, const std::string& text)
{
    // from_chars skips no blanks, takes no leading plus sign and ignores the locale. Comparing end
    // with the text's end refuses trailing characters: 12x stops at the x and fails. A value too
    // large for T sets error.
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError(option + " takes a number, not \"" + text + "\"");
    return value;
}

constexpr size_t kMaxHostName = 253;
constexpr size_t kMaxPrefix = 200;
constexpr size_t kMaxUrl = 2048;
constexpr int kMaxTimeoutSeconds = 300;
constexpr int kMinDemoSide = 64;
constexpr int kMaxDemoSide = 7680;

bool Printable(const std::string& text)
{
    // Refuses blanks, control characters and DEL. Where char is signed, bytes from 0x80 up are
    // negative and fail as well, so non-ASCII text is refused there.
    return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c != '\x7f'; });
}
} // namespace
uint64_t StartTime(const std::string& text)
{
    // Milliseconds since 1970, or an ISO time such as 2024-05-01T08:00:00.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
        return Number<uint64_t>("--start-time", text);
    // time_from_string expects a blank between date and time, so the T is replaced and a trailing
    // Z removed. No time zone is applied: 1970-01-01T00:01:00 gives 60000, with or without the Z.
    try {
        std::string iso = text;
        if (!iso.empty() && iso.back() == 'Z')
            iso.pop_back();
        for (auto& c : iso)
            if (c == 'T')
                c = ' ';
        const auto time = boost::posix_time::time_from_string(iso);
        static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
        return static_cast<uint64_t>((time - epoch).total_milliseconds());
    } catch (const std::exception&) {
        throw UsageError("--start-time takes milliseconds since 1970 or YYYY-MM-DDTHH:MM:SS, not \"" + text + "\"");
    }
}

// HOST, HOST:PORT, [IPV6] or [IPV6]:PORT.
void MqttAddress(const std::string& text, DeliveryOptions& delivery)
{
    // Built once because several branches below throw it.
    const UsageError usage("--mqtt takes HOST[:PORT], not \"" + text + "\"");
    std::string host = text, port;
    bool hasPort = false;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // After the closing bracket only the end of the text or a colon may follow. In [::1]:1884
        // the bracket is at 4, the host is ::1 and the port starts at 6.
        if (close == std::string::npos || (close + 1 < text.size() && text[close + 1] != ':'))
            throw usage;
        host = text.substr(1, close - 1);
        hasPort = close + 1 < text.size();
        port = hasPort ? text.substr(close + 2) : "";
        if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
            throw usage;
    } else {
        // The first colon splits the text, so an IPv6 address without brackets fails: ::1 leaves
        // an empty host, and fe80::1 leaves :1 as the port.
        const auto colon = text.find(':');
        hasPort = colon != std::string::npos;
        host = text.substr(0, colon);
        port = hasPort ? text.substr(colon + 1) : "";
        const bool nameCharacters = std::all_of(host.begin(), host.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
        });
        if (host.empty() || host.size() > kMaxHostName || !nameCharacters)
            throw usage;
    }
    delivery.mqttHost = host;
    // Without a port mqttPort keeps the value it had. A colon with nothing after it still counts
    // as a port, and Number refuses the empty text.
    if (hasPort) {
        const int number = Number<int>("--mqtt's port", port);
        if (number < 1 || number > 65535)
            throw UsageError("--mqtt's port is 1 to 65535, not " + port);
        delivery.mqttPort = number;
    }
}

std::string MqttPrefix(const std::string& text)
{
    // Plus and hash are wildcards in MQTT subscriptions and may not appear in a published topic. A
    // slash at either end would create an empty level once the channel is appended; slashes
    // inside, as in site/gate, are fine.
    if (text.empty() || text.size() > kMaxPrefix || !Printable(text) || text.find_first_of("+#") != std::string::npos ||
        text.front() == '/' || text.back() == '/')
        throw UsageError("--mqtt-prefix takes a topic of up to 200 characters without \"+\", \"#\", spaces or a "
                         "leading or trailing \"/\", not \"" +
                         text + "\"");
    return text;
}

std::string WebhookUrl(const std::string& text)
{
    // The scheme is lowered only for the comparison, and the URL is returned as typed. Without ://
    // the scheme is the whole text and rest stays empty, so the host check fails.
    std::string scheme = text.substr(0, text.find("://"));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto rest = text.find("://") == std::string::npos ? std::string() : text.substr(scheme.size() + 3);
    const bool hasHost = !rest.empty() && rest.front() != '/' && rest.front() != ':' && rest.front() != '?';
    if ((scheme != "http" && scheme != "https") || !hasHost || text.size() > kMaxUrl || !Printable(text))
        throw UsageError("--webhook takes an http:// or https:// URL of up to 2048 characters, not \"" + text + "\"");
    return text;
}

EventCrops Crops(const std::string& text)
{
    if (text == "none")
        return EventCrops::None;
    if (text == "base64")
        return EventCrops::Base64;
    if (text == "files")
        return EventCrops::Files;
    throw UsageError("--event-crops takes none, base64 or files, not \"" + text + "\"");
}

void DemoSize(const std::string& text, SourceOptions& source)
{
    // Splits at the first lower-case x, so 1280x720 gives 1280 and 720, while 1x2x3 fails because
    // 2x3 is no number.
    const auto x = text.find('x');
    if (x == std::string::npos)
        throw UsageError("--demo-size takes WIDTHxHEIGHT, not \"" + text + "\"");
    const int width = Number<int>("--demo-size", text.substr(0, x));
    const int height = Number<int>("--demo-size", text.substr(x + 1));
    if (width < kMinDemoSide || height < kMinDemoSide || width > kMaxDemoSide || height > kMaxDemoSide)
        throw UsageError("--demo-size is 64x64 to 7680x7680, not " + text);
    // Stored only after both sides have passed, so a refused size leaves the source unchanged.
    source.sceneWidth = width;
    source.sceneHeight = height;
}

int SinkTimeoutMs(const std::string& text)
{
    const double seconds = Number<double>("--sink-timeout", text);
    // Written as a negated condition so that NaN, which from_chars can parse, is refused too.
    if (!(seconds > 0 && seconds <= kMaxTimeoutSeconds))
        throw UsageError("--sink-timeout takes seconds above 0, up to 300");
    // Fractions of a millisecond are cut off: 2.5 gives 2500, and 0.0004 would give 0 but is
    // raised to 1. The largest result, 300000, fits an int.
    return std::max(1, static_cast<int>(seconds * 1000));
}

} // namespace OvnHost

namespace OvnHost {

// Works as SinkTimeoutMs does, but puts the caller's option name into the error, so --live-timeout
// and --reconnect-max can share it.
int Milliseconds(const std::string& option, const std::string& text)
{
    const double seconds = Number<double>(option, text);
    if (!(seconds > 0 && seconds <= kMaxTimeoutSeconds))
        throw UsageError(option + " takes seconds above 0, up to " + std::to_string(kMaxTimeoutSeconds));
    return std::max(1, static_cast<int>(seconds * 1000));
}

} // namespace OvnHost
