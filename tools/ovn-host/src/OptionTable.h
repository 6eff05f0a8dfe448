#pragma once

#include <CLI/CLI.hpp>

#include "Options.h"

namespace OvnHost {

// The help groups; the service configuration's "sinks" takes the delivery group's
// options and its "options" the general group's.
inline constexpr const char* kGeneralGroup = "Options";
inline constexpr const char* kDeliveryGroup = "Event delivery (besides the JSON lines; several at once)";
inline constexpr const char* kLiveGroup = "Live inputs";

// The one declaration of ovn-host's options, each with its name, value, help and check,
// storing into options: the command line, --help and the service configuration all
// read it. Adding an option is one line here.
void DeclareOptions(CLI::App& app, Options& options);

} // namespace OvnHost
