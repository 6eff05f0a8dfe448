#include "Options.h"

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
  --report DIR          HTML page with one row per event (and its crops)
  --start-time T        time of the first frame: ms since 1970 or YYYY-MM-DDTHH:MM:SS
  --fps F               frame rate of a folder of pictures (default 25)
  --max-frames N        stop each channel after N frames
  --demo-frames N, --demo-size WxH, --demo-vehicles N, --demo-seed S   the demo scene
  --log-level L         plug-in log lines at or above L on standard error (0 debug .. 3 error; default 2)
  --no-plugin           decode and hand out buffers only (measures the host)
  --no-events           print no event lines, only the summary
  --quiet               no progress bar
  --properties          list the detector properties and exit
)";
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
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
        } else if (!argument.empty() && argument[0] == '-' && argument != "-")
            throw UsageError("unknown option " + argument);
        else
            options.inputs.push_back(argument);
    }
    return options;
}

} // namespace OvnHost
