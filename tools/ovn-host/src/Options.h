#pragma once

#include <string>
#include <vector>

#include "FrameSource.h"
#include "Properties.h"
#include "Snapshots.h"

namespace OvnHost {

// Where events go besides the JSON lines.
struct DeliveryOptions {
    std::string mqttHost; // empty: no MQTT
    int mqttPort = 1883;
    std::string mqttPrefix = "ovn";
    bool mqttStatus = false;
    std::vector<std::string> webhooks; // URLs
    EventCrops crops = EventCrops::None;
    int timeoutMs = 5000; // per webhook request, and the end-of-run wait for the sinks
};

// One channel's source as the service configuration names it: its input and the
// detector it gets.
struct ChannelSource {
    std::string input;        // a video file, a folder of pictures
    std::string detectorKind; // empty: the detector configuration's
    std::vector<PropertySetting> settings;
};

struct Options {
    std::vector<std::string> inputs; // empty: the demo scene
    std::string pluginPath;
    std::string configPath;        // --config: the detector configuration
    std::string serviceConfigPath; // --service-config: sources, sinks and options
    // The service configuration's sources, parallel to inputs; empty when the command
    // line names the inputs.
    std::vector<ChannelSource> configuredSources;
    std::vector<std::string> assignments; // --set name=value
    std::string detectorKind;             // --detector overrides the configuration
    bool keepGoing = false;
    bool targets = false;
    bool gpuPath = false;
    bool noPlugin = false;
    bool quiet = false;    // no progress bar
    bool noEvents = false; // no event lines (the summary is still written)
    int logLevel = 2;
    int channels = 1;
    std::string truthPath;
    std::string snapshotsDir;
    std::string reportDir;
    long maxFrames = 0;
    double durationSeconds = 0; // --duration: 0 runs to the end of the input (a live one: until a signal)
    SourceOptions source;
    DeliveryOptions delivery;
    bool help = false;
    bool listProperties = false;
};

// Raised for a bad command line; the message says what is wrong.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The command line, and the service configuration it names; the command line wins.
Options ParseOptions(int argc, char** argv);
// What --help prints.
std::string UsageText();

} // namespace OvnHost
