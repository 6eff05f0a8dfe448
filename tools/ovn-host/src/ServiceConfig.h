#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Options.h"

namespace OvnHost {

// ovn-host's service configuration, one JSON file:
//   {"sources": [{"input": PATH, "detector": KIND, "properties": {NAME: VALUE, ...}}, ...],
//    "sinks": {"mqtt": "HOST[:PORT]", "mqtt-prefix": P, "mqtt-status": true, "webhook": [URL, ...],
//              "sink-timeout": S, "event-crops": MODE},
//    "options": {"log-level": 2, "snapshots": DIR, ...}}
// The keys of "sinks" and "options" are the long options' names: their values go through
// the options' own checks and an option given on the command line wins. The sources are
// kept in sources: each is a channel, unless the command line names inputs.
class ServiceConfig : public CLI::Config {
public:
    ServiceConfig(const CLI::App& app, std::vector<ChannelSource>& sources);

    std::vector<CLI::ConfigItem> from_config(std::istream& input) const override;
    // ovn-host does not write its configuration back.
    std::string to_config(const CLI::App*, bool, bool, std::string) const override { return {}; }

private:
    const CLI::App& app;
    std::vector<ChannelSource>& sources;
};

} // namespace OvnHost
