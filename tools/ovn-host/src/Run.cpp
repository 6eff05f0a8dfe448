/*
 * Carries one run from parsed options to an exit code. Configurations are resolved per channel
 * first, then the sinks and channels are built, then the plug-in is loaded and each channel gets
 * its own configured detector. Each channel then runs on its own thread until its input ends or it
 * is stopped. After the threads are joined the detectors are destroyed, the sinks drained, and the
 * channels' events gathered, scored and written as summary, console text and report. Setup errors
 * return at once with their own code, so the order of the steps decides which of several errors is
 * shown.
 */
#include "Run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "Channel.h"
#include "EventSinks.h"
#include "HostLogger.h"
#include "HostTargets.h"
#include "LiveInput.h"
#include "MqttSink.h"
#include "PluginLibrary.h"
#include "Progress.h"
#include "Report.h"
#include "RunStopper.h"
#include "Scoring.h"
#include "StopSignals.h"
#include "WebhookSink.h"

namespace OvnHost {

namespace {
constexpr const char* kPluginFile = "libLprDetector_Vimora.so";

// The build's plug-in beside ovn-host's folder (bin/../lib), else the installed one
// (PREFIX/bin/../OVN_PLUGIN_DIR).
std::string DefaultPluginPath(const std::string& programPath)
{
    namespace fs = std::filesystem;
    // The error_code overloads keep the path tests from throwing: a failed lookup falls back to
    // the path the program was started with.
    std::error_code error;
    // Resolving the running executable follows symbolic links, so a link to ovn-host in some other
    // folder still leads to the library beside the real program.
    fs::path self = fs::canonical("/proc/self/exe", error);
    if (error)
        self = fs::path(programPath);
    const fs::path prefix = self.parent_path() / "..";
    // The ".." is folded as text, without touching the disk: /opt/x/bin/ovn-host gives /opt/x/lib/
    // plus the plug-in's file name.
    const fs::path built = (prefix / "lib" / kPluginFile).lexically_normal();
    const fs::path installed = (prefix / OVN_PLUGIN_DIR / kPluginFile).lexically_normal();
    // The build's copy wins when both exist. It is also the answer when neither does, so the
    // caller gets a full path in every case and the missing library shows up when it is loaded.
    return (fs::exists(built, error) || !fs::exists(installed, error) ? built : installed).string();
}

// The detector configuration file, then the channel's configured source, then the command
// line: the later wins.
DetectorConfiguration Configure(const Options& options, const ChannelSource* source)
{
    // Settings are appended and not merged, so one name may stand in the list several times. The
    // later one wins because Run applies the list from front to back; a change of order here
    // changes the precedence.
    DetectorConfiguration configuration;
    if (!options.configPath.empty())
        configuration = LoadConfiguration(options.configPath);
    if (source != nullptr) {
        // An empty kind means "not given" and must not wipe out the kind from the configuration
        // file. The command line's kind below follows the same rule.
        if (!source->detectorKind.empty())
            configuration.detectorKind = source->detectorKind;
        configuration.settings.insert(configuration.settings.end(), source->settings.begin(), source->settings.end());
    }
    for (const auto& assignment : options.assignments)
        configuration.settings.push_back(ParseSetting(assignment));
    if (!options.detectorKind.empty())
        configuration.detectorKind = options.detectorKind;
    return configuration;
}

// Builds the machine-readable summary from the channels' counters. Run calls it after the threads
// are joined and the detectors are gone, so late reports are counted too.
Json::Value Summary(const std::vector<std::unique_ptr<Channel>>& channels)
{
    Json::Value summary;
    // Typed as an array from the start, so that no channels give [] and not null. The events and
    // statistics objects below are typed for the same reason.
    Json::Value list(Json::arrayValue);
    for (const auto& channel : channels) {
        Json::Value item;
        item["channel"] = channel->Index();
        item["frames"] = Json::Int64(channel->Frames());
        item["seconds"] = channel->Seconds();
        // A channel that never ran has 0 seconds, and the test keeps the division from giving
        // infinity or NaN, which JSON cannot hold.
        item["fps"] = channel->Seconds() > 0 ? channel->Frames() / channel->Seconds() : 0.0;
        item["inputSeconds"] = channel->InputSeconds();
        // Seconds of input handled per second of running: 50 s of video done in 10 s gives 5.0,
        // and a value below 1 means the channel fell behind its input.
        item["realTimeFactor"] = channel->Seconds() > 0 ? channel->InputSeconds() / channel->Seconds() : 0.0;
        item["plates"] = Json::Int64(channel->Plates());
        item["receiveErrors"] = Json::Int64(channel->ReceiveErrors());
        item["corruptFrames"] = Json::Int64(channel->CorruptFrames());
        item["droppedFrames"] = Json::Int64(channel->DroppedFrames());
        item["reconnects"] = Json::Int64(channel->Reconnects());
        item["warmUpFrames"] = Json::Int64(channel->WarmUpFrames());
        Json::Value events(Json::objectValue);
        for (const auto& [name, count] : channel->EventCounts())
            events[name] = Json::Int64(count);
        item["events"] = events;
        Json::Value statistics(Json::objectValue);
        for (const auto& [name, totals] : channel->Statistics()) {
            statistics[name]["last"] = totals.last;
            statistics[name]["sum"] = totals.sum;
            statistics[name]["pushes"] = totals.pushes;
        }
        item["statistics"] = statistics;
        list.append(item);
    }
    summary["channels"] = list;
    return summary;
}

// Reads the numbers back from the JSON summary and not from the channels, so the text and the
// written record cannot disagree. The keys must match those set in Summary.
void PrintSummary(const Json::Value& summary)
{
    for (const auto& channel : summary["channels"])
        std::fprintf(stderr,
                     "channel %d: %lld frames in %.1f s (%.1f fps, %.2fx real time), %lld plates, %lld receive "
                     "errors, %lld corrupt frames, %lld dropped frames, %lld reconnects\n",
                     channel["channel"].asInt(), static_cast<long long>(channel["frames"].asInt64()),
                     channel["seconds"].asDouble(), channel["fps"].asDouble(), channel["realTimeFactor"].asDouble(),
                     static_cast<long long>(channel["plates"].asInt64()),
                     static_cast<long long>(channel["receiveErrors"].asInt64()),
                     static_cast<long long>(channel["corruptFrames"].asInt64()),
                     static_cast<long long>(channel["droppedFrames"].asInt64()),
                     static_cast<long long>(channel["reconnects"].asInt64()));
}

// Makes at most one MQTT sink, and one webhook sink per URL. With no delivery options the result
// holds no sinks, and Run then leaves "sinks" out of the summary.
EventSinks MakeSinks(const DeliveryOptions& delivery)
{
    EventSinks sinks;
    if (!delivery.mqttHost.empty()) {
        MqttSettings mqtt;
        mqtt.host = delivery.mqttHost;
        mqtt.port = delivery.mqttPort;
        mqtt.prefix = delivery.mqttPrefix;
        mqtt.status = delivery.mqttStatus;
        sinks.Add(std::make_unique<MqttSink>(mqtt));
    }
    for (const auto& url : delivery.webhooks) {
        WebhookSettings webhook;
        webhook.url = url;
        // The same timeoutMs also bounds the final drain in Run, so raising it can lengthen the
        // end of a run as well as a single request.
        webhook.timeout = std::chrono::milliseconds(delivery.timeoutMs);
        sinks.Add(std::make_unique<WebhookSink>(webhook));
    }
    return sinks;
}

// Prints the property table as Markdown on standard output, so it can be redirected into a
// document.
void PrintProperties()
{
    std::printf("| Name | Type | Default | Accepted values | Effect | Takes effect |\n|---|---|---|---|---|---|\n");
    for (const auto& info : PropertyTable()) {
        // Copied into strings because %s needs terminated text that lives until the printf call is
        // over.
        const std::string name(info.name), type(TypeName(info.type)), effect(info.effect),
            scope(LprVimora::ScopeName(info.scope));
        std::printf("| \"%s\" | %s | %s | %s | %s | %s |\n", name.c_str(), type.c_str(), DefaultText(info).c_str(),
                    LprVimora::AcceptedValues(info).c_str(), effect.c_str(), scope.c_str());
    }
}
} // namespace

// Locals are destroyed in reverse order on each early return, so the order of the declarations
// below is part of the design: what a later object uses must be declared before it.
int Run(const Options& options, const std::string& programPath)
{
    // Handled before anything is opened or loaded, so the listing needs neither an input nor the
    // plug-in.
    if (options.listProperties) {
        PrintProperties();
        return kExitOk;
    }
    // One detector configuration per channel.
    std::vector<DetectorConfiguration> configurations;
    // All configurations are resolved before any input is opened, so a bad setting ends the run
    // with kExitUsage and no other effect.
    try {
        for (int index = 0; index < options.channels; ++index) {
            const auto& sources = options.configuredSources;
            // Fewer sources than channels are used in turn: with 2 sources, channels 0 to 4 get
            // sources 0, 1, 0, 1, 0. The inputs wrap the same way below, by their own count.
            const ChannelSource* source =
                sources.empty() ? nullptr : &sources[static_cast<size_t>(index) % sources.size()];
            DetectorConfiguration configuration = Configure(options, source);
            // The user's own settings come after the demo's and win.
            if (options.inputs.empty()) {
                auto settings = DemoSettings(options.source);
                settings.insert(settings.end(), configuration.settings.begin(), configuration.settings.end());
                configuration.settings = std::move(settings);
            }
            configurations.push_back(std::move(configuration));
        }
    } catch (const ConfigError& error) {
        std::fprintf(stderr, "ovn-host: %s\n", error.what());
        return kExitUsage;
    }
    const bool demo = options.inputs.empty();
    // True only if each channel's list has a setting whose name starts with "countr"; rfind with
    // position 0 is a prefix test. One channel without it is enough for the note, which does not
    // stop the run.
    const bool countriesSet =
        std::all_of(configurations.begin(), configurations.end(), [](const DetectorConfiguration& configuration) {
            return std::any_of(configuration.settings.begin(), configuration.settings.end(),
                               [](const PropertySetting& setting) { return setting.name.rfind("countr", 0) == 0; });
        });
    if (!countriesSet && !options.noPlugin)
        std::fprintf(stderr, "ovn-host: note: no \"countries\" set; the plug-in reads no plate until it is\n");
    std::vector<TruthVehicle> truth;
    // The channels get the writer by reference, so it is declared before them and outlives them.
    LineWriter writer;
    EventSinks sinks = MakeSinks(options.delivery); // before the channels, which deliver to them
    std::vector<std::unique_ptr<Channel>> channels;
    // A report needs crops to show, so without a folder of their own they go to "crops" inside the
    // report folder.
    std::string snapshots = options.snapshotsDir;
    if (snapshots.empty() && !options.reportDir.empty())
        snapshots = (std::filesystem::path(options.reportDir) / "crops").string();
    try {
        // A given truth file goes before the demo's own truth. It is read before the run, so an
        // unreadable one fails at once and not after hours of video.
        if (!options.truthPath.empty())
            truth = LoadTruth(options.truthPath, options.source);
        else if (demo)
            truth = TruthFromSceneJson(DemoSceneTruth(options.source));
        for (int index = 0; index < options.channels; ++index) {
            // An empty input is what makes OpenSource pick the demo scene.
            const std::string input = demo ? "" : options.inputs[static_cast<size_t>(index) % options.inputs.size()];
            // The values are matched by position, so they must stay in the order ChannelSettings
            // expects.
            ChannelSettings settings{index,
                                     options.gpuPath,
                                     options.targets,
                                     !options.noEvents,
                                     options.maxFrames,
                                     snapshots,
                                     options.delivery.crops,
                                     KindOfInput(input) == InputKind::File};
            // Inputs are opened here, on the calling thread, so a path that does not exist ends
            // the run with kExitInput before the plug-in is loaded.
            channels.push_back(
                std::make_unique<Channel>(settings, OpenSource(input, options.source, index), writer, &sinks));
        }
    } catch (const InputError& error) {
        std::fprintf(stderr, "ovn-host: %s\n", error.what());
        return kExitInput;
    }
    // Created only after the inputs were accepted, so a mistyped input leaves no empty folder
    // behind. A folder that already exists is no error.
    if (!snapshots.empty()) {
        std::error_code error;
        std::filesystem::create_directories(snapshots, error);
        if (error) {
            std::fprintf(stderr, "ovn-host: cannot create the folder %s: %s\n", snapshots.c_str(),
                         error.message().c_str());
            return kExitOutput;
        }
    }

    HostLogger logger(options.logLevel);
    HostTargetEnumeratorFactory targets;
    // The services hold pointers to the logger and the target factory, and the plug-in gets a
    // pointer to the services. Hence the order of these declarations: each outlives what uses it.
    HostServices services(&logger, &targets);
    PluginLibrary plugin;
    // Declared after the plug-in and the channels, so that on an early return the detectors go
    // first, while the module and the factories they were made with still exist.
    std::vector<std::unique_ptr<DetectorHandle>> detectors;
    if (!options.noPlugin) {
        const std::string path = options.pluginPath.empty() ? DefaultPluginPath(programPath) : options.pluginPath;
        if (!plugin.Load(path, &services)) {
            std::fprintf(stderr, "ovn-host: %s\n", plugin.Error().c_str());
            return kExitPlugin;
        }
        for (auto& channel : channels) {
            // Both lists were filled for indexes 0 to channels - 1, so the channel's index finds
            // its own configuration.
            const DetectorConfiguration& configuration = configurations[static_cast<size_t>(channel->Index())];
            detectors.push_back(std::make_unique<DetectorHandle>(
                plugin.Module()->CreateDetector(configuration.detectorKind.c_str(), channel->Factory())));
            auto* detector = detectors.back()->get();
            if (detector == nullptr) {
                std::fprintf(stderr, "ovn-host: the plug-in made no detector of kind \"%s\"\n",
                             configuration.detectorKind.c_str());
                return kExitPlugin;
            }
            // Applied in list order, which is what lets a command line setting replace the same
            // one from the configuration file or the demo.
            for (const auto& setting : configuration.settings) {
                const int32_t result = ApplySetting(detector, setting);
                if (result == 0)
                    continue;
                std::fprintf(stderr, "ovn-host: the plug-in rejected property \"%s\" = %s (result %d)%s\n",
                             setting.name.c_str(), setting.text.c_str(), result, options.keepGoing ? "; going on" : "");
                // With keepGoing only the rejected setting is skipped and the ones after it are
                // still applied. Otherwise the run ends before any channel has started.
                if (!options.keepGoing)
                    return kExitProperty;
            }
            // Attached only after its settings are applied, so the channel never feeds a
            // half-configured detector.
            channel->Attach(detector);
        }
    }

    {
        // The block bounds the life of the progress bar and the stopper: both end after the joins
        // and before the results are read.
        std::vector<Channel*> running;
        for (auto& channel : channels)
            running.push_back(channel.get());
        std::unique_ptr<ProgressBar> progress;
        if (!options.quiet && isatty(STDERR_FILENO)) {
            // Lines need to wipe the bar only when standard output is a terminal too; redirected
            // output must not get the wiping characters.
            writer.wipeProgress = isatty(STDOUT_FILENO);
            progress = std::make_unique<ProgressBar>(running);
        }
        CatchStopSignals();
        // The time limit counts from here, so loading the plug-in and opening the inputs do not
        // use it up.
        RunStopper stopper(running, options.durationSeconds);
        std::vector<std::thread> threads;
        for (auto* channel : running)
            threads.emplace_back([channel] { channel->Run(); });
        // All threads must be joined inside this block: the stopper's destructor relies on
        // finished channels, and destroying a thread that is still joinable would terminate the
        // program.
        for (auto& thread : threads)
            thread.join();
    }
    // The bar is gone by now, so the lines written from here on have nothing to wipe.
    writer.wipeProgress = false;
    // Detectors go before the module is finalised; their last reports arrive here.
    detectors.clear();
    // Then the sinks deliver what they still hold, for a bounded time.
    sinks.Drain(std::chrono::milliseconds(options.delivery.timeoutMs));
    // Taken after the drain, so the reports include what was delivered or given up in that last
    // stretch.
    const auto sinkReports = sinks.Reports();

    // Read only after the detectors are gone, since their last reports may still add events.
    std::vector<PlateEvent> events;
    for (const auto& channel : channels) {
        const auto channelEvents = channel->PlateEvents();
        events.insert(events.end(), channelEvents.begin(), channelEvents.end());
    }
    // Events were appended channel by channel, and the stable sort keeps that order for equal
    // times: two events at 1000 ms from channels 0 and 1 stay in that order from run to run.
    std::stable_sort(events.begin(), events.end(),
                     [](const PlateEvent& a, const PlateEvent& b) { return a.time < b.time; });

    Json::Value summary = Summary(channels);
    if (!sinkReports.empty())
        summary["sinks"] = SinkReportsJson(sinkReports);
    std::vector<std::string> notes; // for the report
    // Needs detectors and a truth; without the plug-in each vehicle would count as missed.
    if (!options.noPlugin && (demo || !options.truthPath.empty())) {
        // Scored on the first channel: every channel of the demo sees the same scene.
        std::vector<PlateEvent> first;
        for (const auto& event : events)
            if (event.channel == 0)
                first.push_back(event);
        // A folder of pictures is one vehicle per frame: only the frame itself matches.
        std::error_code error;
        const bool pictures = !demo && std::filesystem::is_directory(options.inputs.front(), error);
        // Half the distance between pictures, in milliseconds: at 2 pictures per second they are
        // 500 ms apart and the tolerance is 250; at 3 it is cut to 166. Other inputs get a flat
        // 500 ms.
        const uint64_t tolerance = pictures ? static_cast<uint64_t>(500 / options.source.imageFrameRate) : 500;
        const Score score = ScoreEvents(truth, first, tolerance);
        // Marks the events of all channels, not just the scored copy, and must come before
        // WriteReport, which is handed the marked events.
        MarkTruth(truth, events, tolerance);
        summary["score"] = score.ToJson();
        char line[400];
        // snprintf cuts the text to the buffer and always terminates it. The speed averages show 0
        // when no speed was compared.
        std::snprintf(line, sizeof line,
                      "score: read rate %.1f%% (%d of %d), detection recall %.1f%% (%d of %d), precision %.1f%% (%d of "
                      "%d events), %d duplicate(s), direction %d/%d correct, speed error %.1f km/h (%.1f%%) over %d",
                      score.ReadRate() * 100, score.readCorrectly, score.vehicles, score.Recall() * 100, score.detected,
                      score.vehicles, score.Precision() * 100, score.matchedEvents, score.events, score.duplicates,
                      score.directionCorrect, score.directionKnown,
                      score.speeds ? score.speedAbsErrorKmph / score.speeds : 0.0,
                      score.speeds ? score.speedRelativeError / score.speeds * 100 : 0.0, score.speeds);
        std::fprintf(stderr, "%s\n", line);
        notes.push_back(line);
        for (const auto& miss : score.misses) {
            std::fprintf(stderr, "  %s\n", miss.c_str());
            notes.push_back(miss);
        }
    }
    Json::Value last;
    // Wrapped under "summary" so that a reader of the output can tell this record by its key.
    last["summary"] = summary;
    writer.Write(last);
    PrintSummary(summary);
    for (const auto& report : sinkReports)
        std::fprintf(stderr, "sink %s\n", SinkReportText(report).c_str());

    // Written last because it needs the score's notes and the marked events. If it fails, the
    // summary is already out and only the exit code changes.
    if (!options.reportDir.empty()) {
        try {
            std::vector<ChannelRates> rates;
            for (const auto& channel : channels)
                rates.push_back({channel->Index(), channel->FrameRates()});
            WriteReport(options.reportDir, snapshots, events,
                        demo ? "ovn-host: demo scene" : "ovn-host: " + options.inputs.front(), notes, rates);
            std::fprintf(stderr, "report: %s/index.html\n", options.reportDir.c_str());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "ovn-host: %s\n", error.what());
            return kExitOutput;
        }
    }
    // Checked at the very end, so corrupt frames cost no output: summary and report exist, and the
    // exit code alone tells that the input was damaged.
    long corrupt = 0;
    for (const auto& channel : channels)
        corrupt += channel->CorruptFrames();
    if (corrupt > 0) {
        std::fprintf(stderr, "ovn-host: %ld corrupt frame(s) could not be decoded and were skipped\n", corrupt);
        return kExitCorruptInput;
    }
    return kExitOk;
}

} // namespace OvnHost
