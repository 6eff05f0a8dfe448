#include "Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace OvnHost {

namespace {
template <class T> T Number(const std::string& option, const std::string& text)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError(option + " takes a number, not \"" + text + "\"");
    return value;
}

uint64_t StartTime(const std::string& text)
{
    // Milliseconds since 1970, or an ISO time such as 2024-05-01T08:00:00.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
        return Number<uint64_t>("--start-time", text);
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
constexpr size_t kMaxHostName = 253;
constexpr size_t kMaxPrefix = 200;
constexpr size_t kMaxUrl = 2048;
constexpr int kMaxTimeoutSeconds = 300;

bool Printable(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c != '\x7f'; });
}

// HOST, HOST:PORT, [IPV6] or [IPV6]:PORT.
void MqttAddress(const std::string& text, DeliveryOptions& delivery)
{
    const UsageError usage("--mqtt takes HOST[:PORT], not \"" + text + "\"");
    std::string host = text, port;
    bool hasPort = false;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || (close + 1 < text.size() && text[close + 1] != ':'))
            throw usage;
        host = text.substr(1, close - 1);
        hasPort = close + 1 < text.size();
        port = hasPort ? text.substr(close + 2) : "";
        if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
            throw usage;
    } else {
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
    if (hasPort) {
        const int number = Number<int>("--mqtt's port", port);
        if (number < 1 || number > 65535)
            throw UsageError("--mqtt's port is 1 to 65535, not " + port);
        delivery.mqttPort = number;
    }
}

std::string MqttPrefix(const std::string& text)
{
    if (text.empty() || text.size() > kMaxPrefix || !Printable(text) || text.find_first_of("+#") != std::string::npos ||
        text.front() == '/' || text.back() == '/')
        throw UsageError("--mqtt-prefix takes a topic of up to 200 characters without \"+\", \"#\", spaces or a "
                         "leading or trailing \"/\", not \"" +
                         text + "\"");
    return text;
}

std::string WebhookUrl(const std::string& text)
{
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
} // namespace

std::string UsageText()
{
    return R"(usage: ovn-host [INPUT...] [options]
  INPUT                 a video file or a folder of pictures; none: the generated demo scene
  --plugin PATH         the plug-in library (default: beside ovn-host, ../lib/libLprDetector_Vimora.so)
  --config FILE         JSON: {"detector": KIND, "properties": {NAME: VALUE, ...}}
  --set NAME=VALUE      one property, typed as the plug-in expects (repeatable)
  --detector KIND       LprDetector_Vimora, LprDetector_VimoraArchive or LprDetector_VimoraParking
  --keep-going          go on when the plug-in rejects a property
  --targets             also print the target lists
  --gpu-path            hand NV12 composite frames instead of planar ones
  --channels N          N detectors on N threads (inputs are shared out in turn)
  --truth FILE          score the events against a ground truth (scene JSON, or a folder of
                        pictures named COUNTRY-TEXT.jpg)
  --snapshots DIR       JPEG crops of every recognised plate and its frame
  --report DIR          HTML page: events table (with crops), timeline, processing rate
  --start-time T        time of the first frame: ms since 1970 or YYYY-MM-DDTHH:MM:SS
  --fps F               frame rate of a folder of pictures (default 25)
  --max-frames N        stop each channel after N frames
  --demo-frames N, --demo-size WxH, --demo-vehicles N, --demo-seed S   the demo scene
  --log-level L         plug-in log lines at or above L on standard error (0 debug .. 3 error; default 2)
  --no-plugin           decode and hand out buffers only (measures the host)
  --no-events           print no event lines, only the summary
  --quiet               no progress bar
  --properties          list the detector properties and exit
Event delivery (besides the JSON lines; several at once):
  --mqtt HOST[:PORT]    publish each event to an MQTT broker (port 1883 by default), QoS 1
  --mqtt-prefix PREFIX  topics PREFIX/CHANNEL/EVENTNAME (default "ovn")
  --mqtt-status         retained "online" on PREFIX/status, "offline" at the end and as last will
  --webhook URL         POST each event's JSON to an http:// or https:// URL (repeatable)
  --sink-timeout S      seconds per webhook request, and the most the run waits at its end for
                        the sinks to deliver what they hold (default 5)
  --event-crops MODE    none (default); base64: the plate crop (JPEG) in each plate event as
                        "plateCropJpeg"; files: the crops in the --snapshots folder, named in the event
)";
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    bool mqttDetails = false; // --mqtt-prefix or --mqtt-status
    auto value = [&](int& index, const std::string& option) -> std::string {
        if (index + 1 >= argc)
            throw UsageError(option + " needs a value");
        return argv[++index];
    };
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument == "--plugin")
            options.pluginPath = value(index, argument);
        else if (argument == "--config")
            options.configPath = value(index, argument);
        else if (argument == "--set")
            options.assignments.push_back(value(index, argument));
        else if (argument == "--detector")
            options.detectorKind = value(index, argument);
        else if (argument == "--properties")
            options.listProperties = true;
        else if (argument == "--keep-going")
            options.keepGoing = true;
        else if (argument == "--targets")
            options.targets = true;
        else if (argument == "--gpu-path")
            options.gpuPath = true;
        else if (argument == "--no-plugin")
            options.noPlugin = true;
        else if (argument == "--no-events")
            options.noEvents = true;
        else if (argument == "--quiet")
            options.quiet = true;
        else if (argument == "--channels") {
            options.channels = Number<int>(argument, value(index, argument));
            if (options.channels < 1 || options.channels > 64)
                throw UsageError("--channels takes 1 to 64");
        } else if (argument == "--truth")
            options.truthPath = value(index, argument);
        else if (argument == "--snapshots")
            options.snapshotsDir = value(index, argument);
        else if (argument == "--report")
            options.reportDir = value(index, argument);
        else if (argument == "--start-time")
            options.source.startTimeMs = StartTime(value(index, argument));
        else if (argument == "--fps") {
            options.source.imageFrameRate = Number<double>(argument, value(index, argument));
            if (options.source.imageFrameRate <= 0)
                throw UsageError("--fps takes a positive number");
        } else if (argument == "--max-frames")
            options.maxFrames = Number<long>(argument, value(index, argument));
        else if (argument == "--demo-frames")
            options.source.sceneFrames = Number<int>(argument, value(index, argument));
        else if (argument == "--demo-vehicles")
            options.source.sceneVehicles = Number<int>(argument, value(index, argument));
        else if (argument == "--demo-seed")
            options.source.sceneSeed = Number<unsigned>(argument, value(index, argument));
        else if (argument == "--demo-size") {
            const std::string size = value(index, argument);
            const auto x = size.find('x');
            if (x == std::string::npos)
                throw UsageError("--demo-size takes WIDTHxHEIGHT, not \"" + size + "\"");
            options.source.sceneWidth = Number<int>(argument, size.substr(0, x));
            options.source.sceneHeight = Number<int>(argument, size.substr(x + 1));
            if (options.source.sceneWidth < 64 || options.source.sceneHeight < 64)
                throw UsageError("--demo-size must be at least 64x64");
        } else if (argument == "--log-level") {
            options.logLevel = Number<int>(argument, value(index, argument));
            if (options.logLevel < 0 || options.logLevel > 4)
                throw UsageError("--log-level takes 0 (debug) to 3 (error), 4 for none");
        } else if (argument == "--mqtt") {
            if (!options.delivery.mqttHost.empty())
                throw UsageError("--mqtt is given once");
            MqttAddress(value(index, argument), options.delivery);
        } else if (argument == "--mqtt-prefix") {
            options.delivery.mqttPrefix = MqttPrefix(value(index, argument));
            mqttDetails = true;
        } else if (argument == "--mqtt-status") {
            options.delivery.mqttStatus = true;
            mqttDetails = true;
        } else if (argument == "--webhook")
            options.delivery.webhooks.push_back(WebhookUrl(value(index, argument)));
        else if (argument == "--sink-timeout") {
            const double seconds = Number<double>(argument, value(index, argument));
            if (!(seconds > 0 && seconds <= kMaxTimeoutSeconds))
                throw UsageError("--sink-timeout takes seconds above 0, up to 300");
            options.delivery.timeoutMs = std::max(1, static_cast<int>(seconds * 1000));
        } else if (argument == "--event-crops")
            options.delivery.crops = Crops(value(index, argument));
        else if (!argument.empty() && argument[0] == '-' && argument != "-")
            throw UsageError("unknown option " + argument);
        else
            options.inputs.push_back(argument);
    }
    if (mqttDetails && options.delivery.mqttHost.empty())
        throw UsageError("--mqtt-prefix and --mqtt-status need --mqtt");
    if (options.delivery.crops == EventCrops::Files && options.snapshotsDir.empty() && options.reportDir.empty())
        throw UsageError("--event-crops files needs --snapshots DIR (or --report DIR) for the files");
    return options;
}

} // namespace OvnHost
