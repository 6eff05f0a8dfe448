/*
 * Builds the final Options from the command line and the service configuration. ParseOptions lets
 * CLI11 fill the fields, then applies the rules that span several options, which need the complete
 * parse. Parse errors from CLI11 are rethrown as UsageError, so callers handle one type for bad
 * usage.
 */
#include "Options.h"

#include <algorithm>

#include <CLI/CLI.hpp>

#include "LiveInput.h"
#include "OptionTable.h"

namespace OvnHost {

namespace {
const char* const kDescription = "ovn-host: runs the plate recognition plug-in on a recording the way a "
                                 "video-management host does, and prints what it reports as JSON lines.";

// The service configuration's sources are the channels unless the command line names inputs.
void TakeConfiguredSources(const CLI::App& app, Options& options)
{
    // Afterwards configuredSources is either empty or matches inputs entry by entry.
    if (!options.inputs.empty() || options.configuredSources.empty()) {
        options.configuredSources.clear();
        return;
    }
    for (const auto& source : options.configuredSources)
        options.inputs.push_back(source.input);
    // Three configured sources give three channels unless --channels was given.
    if (app.count("--channels") == 0)
        options.channels = static_cast<int>(options.configuredSources.size());
}
} // namespace

std::string UsageText()
{
    // DeclareOptions needs fields to bind to, though nothing is parsed here.
    Options unused;
    CLI::App app(kDescription, "ovn-host");
    DeclareOptions(app, unused);
    return app.help();
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    CLI::App app(kDescription, "ovn-host");
    DeclareOptions(app, options);
    app.allow_extras(); // named below as unknown options
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Returns before the checks below, so help works beside otherwise incomplete options.
        options.help = true;
        return options;
    } catch (const CLI::ParseError& error) {
        throw UsageError(error.what());
    }
    const auto unknown = app.remaining();
    if (!unknown.empty())
        throw UsageError("unknown option " + unknown.front());
    if (options.delivery.crops == EventCrops::Files && options.snapshotsDir.empty() && options.reportDir.empty())
        throw UsageError("--event-crops files needs --snapshots DIR (or --report DIR) for the files");
    if (app.count("--service-config") > 0)
        options.serviceConfigPath = app["--service-config"]->as<std::string>();
    TakeConfiguredSources(app, options);
    for (const auto& input : options.inputs) {
        const std::string problem = LiveInputProblem(input);
        if (!problem.empty())
            throw UsageError(problem + ", not \"" + RedactedUrl(input).substr(0, 100) + "\"");
    }
    auto& live = options.source.live;
    // The first wait must not exceed the longest: 500 ms with --reconnect-max 0.2 becomes 200 ms.
    live.firstRetryMs = std::min(live.firstRetryMs, live.longestRetryMs);
    return options;
}

} // namespace OvnHost
