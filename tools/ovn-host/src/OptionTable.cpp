/*
 * Declares the command-line options on a CLI11 app and binds each one to a field of Options or to
 * a checking function from OptionValues. CLI11 fills the fields during app.parse, after
 * DeclareOptions has returned, so the Options object must outlive the parse. The order of the
 * statements matters: option_defaults affects only options added after it, and that is how the
 * general, live and delivery groups are formed.
 */
#include "OptionTable.h"

#include <functional>
#include <memory>

#include "OptionValues.h"
#include "ServiceConfig.h"

namespace OvnHost {

namespace {
// The upper limits below are handed to CLI11's Range checks, which include both ends and refuse a
// value outside them while parsing.
constexpr int kMaxChannels = 64;
constexpr int kMaxLogLevel = 4; // none
constexpr long kMaxDemoFrames = 1'000'000;
constexpr int kMaxDemoVehicles = 1000;
// 366 days, which is 31,622,400 seconds.
constexpr double kMaxDurationSeconds = 366.0 * 24 * 3600;
constexpr int kMaxLiveQueue = 100;

// An option whose every value one of OptionValues' functions checks and stores; it may be
// given more than once.
CLI::Option* Checked(CLI::App& app, const std::string& name, const std::string& value, const std::string& help,
                     std::function<void(const std::string&)> store)
{
    // CLI11 passes the collected values in one call and the loop stores them in the order given.
    // Returning true reports a successful conversion; a bad value leaves as the exception that
    // store throws.
    CLI::callback_t each = [store = std::move(store)](const CLI::results_t& results) {
        for (const auto& text : results)
            store(text);
        return true;
    };
    // TakeAll replaces the TakeLast default set in DeclareOptions, so earlier values are checked
    // too and not just the last. For a single setting the last value stays: --live-timeout 5
    // --live-timeout 8 stores 5000 and then 8000. For --webhook both values are kept.
    return app.add_option(name, std::move(each), help)
        ->type_name(value)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}
} // namespace

void DeclareOptions(CLI::App& app, Options& options)
{
    // With TakeLast a repeated plain option is no error: --fps 25 --fps 30 gives 30. The policy
    // carries over to the later groups, which change only the group name.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->group(kGeneralGroup);
    // The lambdas below capture these references, which refer to members of options and not to
    // locals, so they remain usable after this function ends.
    auto& source = options.source;
    auto& delivery = options.delivery;

    app.add_option("INPUT", options.inputs,
                   "a video file or a folder of pictures; none: the generated demo scene; live: rtsp://..., "
                   "http(s)://... (MJPEG, HLS, MPEG-TS) or /dev/videoN")
        ->type_name("");
    app.set_config("--service-config", "",
                   "JSON of sources, sinks and options (see README); the command line wins over it")
        ->type_name("FILE");
    // The formatter is what reads the file given to --service-config. It is handed
    // configuredSources, which ParseOptions later turns into inputs and a channel count.
    app.config_formatter(std::make_shared<ServiceConfig>(app, options.configuredSources));
    app.add_option("--plugin", options.pluginPath,
                   "the plug-in library (default: beside ovn-host, ../lib/libLprDetector_Vimora.so, or the "
                   "installed ../lib/ovn/plugins/libLprDetector_Vimora.so)")
        ->type_name("PATH");
    app.add_option("--config", options.configPath,
                   "the detector configuration, JSON: {\"detector\": KIND, \"properties\": {NAME: VALUE, ...}}")
        ->type_name("FILE");
    // Without allow_extra_args(false) a list option goes on taking the words after it, so in --set
    // A=1 video.mp4 the file would become a second assignment instead of an input.
    app.add_option("--set", options.assignments, "one property, typed as the plug-in expects (repeatable)")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    app.add_option("--detector", options.detectorKind,
                   "LprDetector_Vimora, LprDetector_VimoraArchive or LprDetector_VimoraParking")
        ->type_name("KIND");
    app.add_flag("--keep-going", options.keepGoing, "go on when the plug-in rejects a property");
    app.add_flag("--targets", options.targets, "also print the target lists");
    app.add_flag("--gpu-path", options.gpuPath, "hand NV12 composite frames instead of planar ones");
    // When this option is absent and configured sources are used, TakeConfiguredSources sets the
    // count, so the check here does not see that number.
    app.add_option("--channels", options.channels,
                   "N detectors on N threads (inputs are shared out in turn; default 1, or one per configured source)")
        ->type_name("N")
        ->check(CLI::Range(1, kMaxChannels));
    app.add_option("--truth", options.truthPath,
                   "score the events against a ground truth (scene JSON, or a folder of pictures named "
                   "COUNTRY-TEXT.jpg)")
        ->type_name("FILE");
    app.add_option("--snapshots", options.snapshotsDir, "JPEG crops of every recognised plate and its frame")
        ->type_name("DIR");
    app.add_option("--report", options.reportDir, "HTML page: events table (with crops), timeline, processing rate")
        ->type_name("DIR");
    Checked(app, "--start-time", "T", "time of the first frame: ms since 1970 or YYYY-MM-DDTHH:MM:SS",
            [&source](const std::string& text) { source.startTimeMs = StartTime(text); });
    // Zero is refused here, while --max-frames below accepts it because there it means no limit.
    app.add_option("--fps", source.imageFrameRate, "frame rate of a folder of pictures (default 25)")
        ->type_name("F")
        ->check(CLI::PositiveNumber);
    app.add_option("--max-frames", options.maxFrames, "stop each channel after N frames (0: no limit)")
        ->type_name("N")
        ->check(CLI::NonNegativeNumber);
    // Range needs both bounds to be of one type, hence 1L beside the long limit.
    app.add_option("--demo-frames", source.sceneFrames, "frames of the demo scene")
        ->type_name("N")
        ->check(CLI::Range(1L, kMaxDemoFrames));
    // One text fills two fields, width and height, so it goes through DemoSize instead of being
    // bound directly.
    Checked(app, "--demo-size", "WxH", "picture size of the demo scene",
            [&source](const std::string& text) { DemoSize(text, source); });
    app.add_option("--demo-vehicles", source.sceneVehicles, "vehicles of the demo scene")
        ->type_name("N")
        ->check(CLI::Range(0, kMaxDemoVehicles));
    app.add_option("--demo-seed", source.sceneSeed, "random seed of the demo scene")->type_name("S");
    // Level 4 lies one above error, the highest level listed, so it lets no line through.
    app.add_option("--log-level", options.logLevel,
                   "plug-in log lines at or above L on standard error (0 debug .. 3 error, 4 none; default 2)")
        ->type_name("L")
        ->check(CLI::Range(0, kMaxLogLevel));
    app.add_flag("--no-plugin", options.noPlugin, "decode and hand out buffers only (measures the host)");
    app.add_flag("--no-events", options.noEvents, "print no event lines, only the summary");
    app.add_flag("--quiet", options.quiet, "no progress bar");
    // Not configurable means that a service configuration cannot set it; it works from the command
    // line alone.
    app.add_flag("--properties", options.listProperties, "list the detector properties and exit")->configurable(false);
    // The lower bound is one millisecond, so zero and negative durations are refused.
    app.add_option("--duration", options.durationSeconds,
                   "end the run after S seconds (live inputs run until then, or SIGINT/SIGTERM)")
        ->type_name("S")
        ->check(CLI::Range(0.001, kMaxDurationSeconds));

    // Options from here on appear under the live heading in the help, until the group changes
    // again.
    app.option_defaults()->group(kLiveGroup);
    auto& live = source.live;
    // One setting, two flags: the one given last wins, so each takes effect where it is parsed.
    app.add_flag_callback(
           "--rtsp-tcp", [&live] { live.rtspUdp = false; }, "RTP interleaved in the RTSP connection (the default)")
        ->trigger_on_parse();
    // CLI11 otherwise runs callbacks after parsing, in the order of declaration, and --rtsp-udp
    // would win whenever both are given. With trigger_on_parse, --rtsp-udp --rtsp-tcp ends with
    // rtspUdp false.
    app.add_flag_callback(
           "--rtsp-udp", [&live] { live.rtspUdp = true; }, "RTP over UDP")
        ->trigger_on_parse();
    app.add_flag("--rtsp-listen", live.rtspListen, "wait on the rtsp:// address for an encoder to push its stream");
    Checked(app, "--live-timeout", "S",
            "the longest connecting or a read may take before the source counts as lost (default 10)",
            [&live](const std::string& text) { live.timeoutMs = Milliseconds("--live-timeout", text); });
    // ParseOptions lowers the first wait to this value when it is the smaller one.
    Checked(app, "--reconnect-max", "S",
            "the longest wait between reconnection attempts (from 0.5 s, doubling; default 10)",
            [&live](const std::string& text) { live.longestRetryMs = Milliseconds("--reconnect-max", text); });
    // At least one frame must fit, so a queue of zero is refused.
    app.add_option("--live-queue", live.queueFrames,
                   "decoded frames waiting for the plug-in (default 3); when processing falls behind, the oldest is "
                   "dropped and counted as \"droppedFrames\"")
        ->type_name("N")
        ->check(CLI::Range(1, kMaxLiveQueue));

    // OptionTable.h names this group as the one the service configuration's sinks draw on, so
    // moving an option in or out of it also changes what that file accepts there.
    app.option_defaults()->group(kDeliveryGroup);
    // The pointer is kept so that the two options after it can name --mqtt as a requirement; CLI11
    // refuses either of them without it.
    auto* mqtt =
        Checked(app, "--mqtt", "HOST[:PORT]", "publish each event to an MQTT broker (port 1883 by default), QoS 1",
                [&delivery](const std::string& text) {
                    // Checked passes on repeated values, and a second address would silently
                    // replace the first. MqttAddress never stores an empty host, so a filled one
                    // shows that the option was already given.
                    if (!delivery.mqttHost.empty())
                        throw UsageError("--mqtt is given once");
                    MqttAddress(text, delivery);
                });
    Checked(app, "--mqtt-prefix", "PREFIX", "topics PREFIX/CHANNEL/EVENTNAME (default \"ovn\")",
            [&delivery](const std::string& text) { delivery.mqttPrefix = MqttPrefix(text); })
        ->needs(mqtt);
    app.add_flag("--mqtt-status", delivery.mqttStatus,
                 "retained \"online\" on PREFIX/status, \"offline\" at the end and as last will")
        ->needs(mqtt);
    // Each URL is checked and appended, so the list keeps the order in which they were given.
    Checked(app, "--webhook", "URL", "POST each event's JSON to an http:// or https:// URL (repeatable)",
            [&delivery](const std::string& text) { delivery.webhooks.push_back(WebhookUrl(text)); });
    Checked(app, "--sink-timeout", "S",
            "seconds per webhook request, and the most the run waits at its end for the sinks to deliver what "
            "they hold (default 5)",
            [&delivery](const std::string& text) { delivery.timeoutMs = SinkTimeoutMs(text); });
    // The mode files also needs a folder, which ParseOptions checks after parsing because the
    // folder option may come later.
    Checked(app, "--event-crops", "MODE",
            "none (default); base64: the plate crop (JPEG) in each plate event as \"plateCropJpeg\"; files: the "
            "crops in the --snapshots folder, named in the event",
            [&delivery](const std::string& text) { delivery.crops = Crops(text); });
}

} // namespace OvnHost
