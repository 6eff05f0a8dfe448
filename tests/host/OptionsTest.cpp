// ovn-host's command line and its service configuration, parsed without running anything.
#include <fstream>

#include <gtest/gtest.h>

#include "HostRun.h"
#include "Options.h"

namespace {

// The message of the UsageError parsing raises; empty when it is accepted.
std::string Rejection(const std::vector<std::string>& arguments)
{
    // Only UsageError is turned into text here. An exception of another type leaves this helper
    // and fails the calling test, so the tests also hold the parser to reporting bad input as a
    // UsageError.
    try {
        ParseArguments(arguments);
    } catch (const OvnHost::UsageError& error) {
        return error.what();
    }
    // An accepted command line gives an empty string. Searching that for a non-empty message gives
    // npos, so the rejection checks below also fail when bad input is wrongly accepted.
    return {};
}

// Puts a file into the folder and returns its path, ready to be passed as the value of
// --service-config.
std::string Written(const TemporaryFolder& folder, const std::string& name, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the parser opens the file. Opening truncates, which lets a test write the same name again
    // and again.
    std::ofstream(folder / name) << text;
    return folder / name;
}

// The options are found together with their value placeholders, so renaming a placeholder in the
// usage text fails the test too. The list is kept by hand: a new option is not checked until it is
// added here.
TEST(HostOptions, HelpNamesEveryOptionWithItsValue)
{
    const std::string help = OvnHost::UsageText();
    for (const char* option : {"INPUT",
                               "--service-config FILE",
                               "--plugin PATH",
                               "--config FILE",
                               "--set NAME=VALUE",
                               "--detector KIND",
                               "--keep-going",
                               "--targets",
                               "--gpu-path",
                               "--channels N",
                               "--truth FILE",
                               "--snapshots DIR",
                               "--report DIR",
                               "--start-time T",
                               "--fps F",
                               "--max-frames N",
                               "--demo-frames N",
                               "--demo-size WxH",
                               "--demo-vehicles N",
                               "--demo-seed S",
                               "--log-level L",
                               "--no-plugin",
                               "--no-events",
                               "--quiet",
                               "--properties",
                               "--mqtt HOST[:PORT]",
                               "--mqtt-prefix PREFIX",
                               "--mqtt-status",
                               "--webhook URL",
                               "--sink-timeout S",
                               "--event-crops MODE",
                               "--help"})
        EXPECT_NE(help.find(option), std::string::npos) << option << " is not in\n" << help;
    // Help comes back as a flag in the returned options. It is neither an exception nor an exit,
    // and it needs no input beside it.
    EXPECT_TRUE(ParseArguments({"--help"}).help);
    EXPECT_TRUE(ParseArguments({"-h"}).help);
}

TEST(HostOptions, CommandLineValuesAndTheirErrors)
{
    // Inputs and options are mixed on purpose: neither group has to come first. The lone "-" at
    // the end counts as an input, not as an unknown option.
    const auto options =
        ParseArguments({"a.mp4", "--set", "x=1", "b.mp4", "--set", "y=2", "--channels", "3", "--fps", "2.5",
                        "--demo-size", "640x480", "--start-time", "2024-05-01T08:00:00", "--quiet", "-"});
    EXPECT_EQ(options.inputs, (std::vector<std::string>{"a.mp4", "b.mp4", "-"}));
    // A repeated --set adds to the list in the order given; it does not replace the earlier value.
    EXPECT_EQ(options.assignments, (std::vector<std::string>{"x=1", "y=2"}));
    EXPECT_EQ(options.channels, 3);
    EXPECT_DOUBLE_EQ(options.source.imageFrameRate, 2.5);
    EXPECT_EQ(options.source.sceneWidth, 640);
    EXPECT_EQ(options.source.sceneHeight, 480);
    // The time has no zone and is read as UTC: 2024-05-01T08:00:00 is 1714550400 seconds after the
    // epoch, stored in milliseconds.
    EXPECT_EQ(options.source.startTimeMs, 1'714'550'400'000ULL);
    EXPECT_TRUE(options.quiet);
    // Inputs from the command line do not become configured sources; that list stays empty without
    // a service configuration.
    EXPECT_TRUE(options.configuredSources.empty());
    // An option's value is one word: the inputs after it stay inputs.
    const auto delivered = ParseArguments({"--webhook", "http://127.0.0.1/a", "c.mp4", "--start-time", "0", "d.mp4"});
    EXPECT_EQ(delivered.inputs, (std::vector<std::string>{"c.mp4", "d.mp4"}));
    EXPECT_EQ(delivered.delivery.webhooks.size(), 1u);

    // Each row pairs a command line with a fragment its message must contain. The channel rows sit
    // just outside the accepted range, 0 below and 65 above it. In the second row the unknown
    // option stands between valid arguments, and must still be the one named. "--quiet=maybe"
    // shows that a flag refuses such a value.
    const std::vector<std::pair<std::vector<std::string>, const char*>> rejected = {
        {{"--fast"}, "unknown option --fast"},
        {{"clip.mp4", "--fast", "--quiet"}, "unknown option --fast"},
        {{"--channels", "0"}, "--channels"},
        {{"--channels", "65"}, "--channels"},
        {{"--channels", "two"}, "--channels"},
        {{"--fps", "0"}, "--fps"},
        {{"--log-level", "5"}, "--log-level"},
        {{"--demo-size", "32x32"}, "--demo-size is 64x64"},
        {{"--demo-size", "640"}, "--demo-size takes WIDTHxHEIGHT"},
        {{"--start-time", "yesterday"}, "--start-time takes"},
        {{"--plugin"}, "--plugin"},
        {{"--quiet=maybe"}, "--quiet"},
        {{"--service-config", "/nonexistent/ovn.json"}, "/nonexistent/ovn.json"},
    };
    for (const auto& [arguments, message] : rejected) {
        // Names the row in a failure by its first argument, so each row needs at least one:
        // front() of an empty vector is undefined.
        SCOPED_TRACE(arguments.front());
        // The streamed part is evaluated only when the check fails, so the second parse happens
        // just to show the message.
        EXPECT_NE(Rejection(arguments).find(message), std::string::npos) << Rejection(arguments);
    }
}

TEST(HostOptions, ServiceConfigurationGivesSourcesSinksAndOptions)
{
    TemporaryFolder folder;
    // The keys under "sinks" and "options" are the command line's option names without the leading
    // dashes. No "channels" is given, so the count has to come from the sources.
    const std::string file = Written(folder, "ovn.json", R"({
        "sources": [{"input": "gate.mp4", "detector": "LprDetector_VimoraParking",
                     "properties": {"countries": "Germany", "minPlateAR": 40}},
                    {"input": "/cam/b"}],
        "sinks": {"mqtt": "broker:1884", "mqtt-prefix": "site", "mqtt-status": true,
                  "webhook": ["http://127.0.0.1/a", "https://example.org/b"], "sink-timeout": 0.5,
                  "event-crops": "base64"},
        "options": {"log-level": 3, "snapshots": "shots", "quiet": true, "set": ["x=1"]}})");
    const auto options = ParseArguments({"--service-config", file});
    EXPECT_EQ(options.serviceConfigPath, file);
    EXPECT_EQ(options.inputs, (std::vector<std::string>{"gate.mp4", "/cam/b"}));
    EXPECT_EQ(options.channels, 2) << "one channel per source";
    // An assertion that stops the test, because the lines below index the list and would read past
    // its end if it were shorter.
    ASSERT_EQ(options.configuredSources.size(), 2u);
    EXPECT_EQ(options.configuredSources[0].detectorKind, "LprDetector_VimoraParking");
    ASSERT_EQ(options.configuredSources[0].settings.size(), 2u);
    EXPECT_EQ(options.configuredSources[0].settings[0].name, "countries");
    EXPECT_EQ(options.configuredSources[0].settings[1].name, "minPlateAR");
    // std::get throws when the variant holds another type, so this checks that the JSON number was
    // stored as an int32_t as well as its value.
    EXPECT_EQ(std::get<int32_t>(options.configuredSources[0].settings[1].value), 40);
    // The second source has nothing but an input, so its detector and settings stay empty and take
    // nothing from the first source.
    EXPECT_TRUE(options.configuredSources[1].detectorKind.empty());
    EXPECT_TRUE(options.configuredSources[1].settings.empty());
    EXPECT_EQ(options.delivery.mqttHost, "broker");
    EXPECT_EQ(options.delivery.mqttPort, 1884);
    EXPECT_EQ(options.delivery.mqttPrefix, "site");
    EXPECT_TRUE(options.delivery.mqttStatus);
    EXPECT_EQ(options.delivery.webhooks.size(), 2u);
    // The timeout is given in seconds and kept in whole milliseconds: 0.5 becomes 500.
    EXPECT_EQ(options.delivery.timeoutMs, 500);
    EXPECT_EQ(options.delivery.crops, OvnHost::EventCrops::Base64);
    EXPECT_EQ(options.logLevel, 3);
    EXPECT_EQ(options.snapshotsDir, "shots");
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.assignments, (std::vector<std::string>{"x=1"}));
}

TEST(HostOptions, CommandLineWinsOverTheServiceConfiguration)
{
    TemporaryFolder folder;
    // Three sources but "channels" 2, so the checks can tell an explicit count from one derived
    // from the sources.
    const std::string file = Written(folder, "ovn.json", R"({
        "sources": [{"input": "gate.mp4"}, {"input": "yard.mp4"}, {"input": "door.mp4"}],
        "sinks": {"mqtt": "broker", "webhook": ["http://127.0.0.1/file"]},
        "options": {"log-level": 3, "quiet": true, "channels": 2}})");
    const auto options =
        ParseArguments({"--service-config", file, "--log-level", "1", "--webhook", "http://127.0.0.1/line"});
    EXPECT_EQ(options.logLevel, 1);
    // A list option on the command line replaces the file's list as a whole. Merging would leave
    // two webhooks here.
    EXPECT_EQ(options.delivery.webhooks, (std::vector<std::string>{"http://127.0.0.1/line"}));
    EXPECT_EQ(options.delivery.mqttHost, "broker") << "what the command line leaves comes from the file";
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.channels, 2) << "the file's channel count over its sources' count";
    EXPECT_EQ(options.inputs.size(), 3u);

    // The input stands before --service-config, so what wins is the command line itself, not
    // whichever argument comes last.
    const auto named = ParseArguments({"clip.mp4", "--service-config", file, "--mqtt", "other:1999"});
    EXPECT_EQ(named.inputs, (std::vector<std::string>{"clip.mp4"})) << "inputs on the command line replace sources";
    EXPECT_TRUE(named.configuredSources.empty());
    // Replacing the sources leaves the file's other options in force: the count is still 2,
    // although one input remains.
    EXPECT_EQ(named.channels, 2);
    EXPECT_EQ(named.delivery.mqttHost, "other");
    EXPECT_EQ(named.delivery.mqttPort, 1999);
}

TEST(HostOptions, InvalidServiceConfigurationIsNamedAsAUsageError)
{
    TemporaryFolder folder;
    // Builds a list of 65 sources, one more than the 64 allowed. The comma goes before every entry
    // but the first, which keeps the JSON valid, so that the count is the only fault.
    std::string manySources = R"({"sources": [)";
    for (int index = 0; index < 65; ++index)
        manySources += std::string(index ? "," : "") + R"({"input": "a.mp4"})";
    manySources += "]}";
    // Faults of structure are named by section or key, as in sources[0].input, while values
    // refused by an option's own check are named by the option, as in --log-level. A repeated
    // "options" key counts as invalid JSON, so neither value silently wins. The last text is
    // 1048585 bytes, 9 above 1 MiB; it also has an unknown section, but its size is what must be
    // reported.
    const std::vector<std::pair<std::string, const char*>> invalid = {
        {R"({"sources": [)", "not valid JSON"},
        {R"([1, 2])", "must be a JSON object"},
        {R"({"sources": [], "x": 1})", "\"sources\" must be a list of 1 to 64"},
        {manySources, "\"sources\" must be a list of 1 to 64"},
        {R"({"cameras": []})", "unknown section \"cameras\""},
        {R"({"sources": [{"path": "a.mp4"}]})", "unknown key \"path\""},
        {R"({"sources": [{"input": ""}]})", "sources[0].input takes a text"},
        {R"({"sources": [{"input": 5}]})", "sources[0].input takes a text"},
        {R"({"sources": [{"input": "a", "properties": {"minPlateRatio": 60}}]})", "minPlateRatio"},
        {R"({"sources": [{"input": "a", "properties": {"minPlateAR": "high"}}]})", "\"minPlateAR\" takes a int"},
        {R"({"sinks": {"log-level": 2}})", "\"log-level\" is no option of \"sinks\""},
        {R"({"options": {"mqtt": "broker"}})", "\"mqtt\" is no option of \"options\""},
        {R"({"options": {"properties": true}})", "\"properties\" is no option of \"options\""},
        {R"({"options": {"service-config": "x.json"}})", "\"service-config\" is no option"},
        {R"({"options": {"fast": true}})", "\"fast\" is no option"},
        {R"({"sinks": {"mqtt": "bro ker"}})", "--mqtt takes HOST[:PORT]"},
        {R"({"sinks": {"mqtt-status": true}})", "--mqtt-status requires --mqtt"},
        {R"({"sinks": {"webhook": ["ftp://example.org"]}})", "--webhook takes an http:// or https:// URL"},
        {R"({"sinks": {"webhook": []}})", "takes a list of 1 to 64 values"},
        {R"({"sinks": {"sink-timeout": 301}})", "--sink-timeout takes seconds"},
        {R"({"options": {"log-level": 9}})", "--log-level"},
        {R"({"options": {"channels": 0}})", "--channels"},
        {R"({"options": {"snapshots": {"dir": "x"}}})", "options.snapshots takes a text"},
        {R"({"options": {"log-level": 1}, "options": {"log-level": 2}})", "not valid JSON"},
        {"{\"sources\": [{\"input\": \"" + std::string(5000, 'a') + "\"}]}", "1 to 4096 characters"},
        {"{\"x\": \"" + std::string(1 << 20, 'a') + "\"}", "larger than 1 MiB"},
    };
    for (const auto& [text, message] : invalid) {
        // Cut to 80 characters because the longest text here has over a million.
        SCOPED_TRACE(text.substr(0, 80));
        const std::string error = Rejection({"--service-config", Written(folder, "bad.json", text)});
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

} // namespace
