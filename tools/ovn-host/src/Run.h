#pragma once

#include "Options.h"

namespace OvnHost {

// Exit codes of ovn-host.
enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 2,
    kExitInput = 3,
    kExitPlugin = 4,
    kExitProperty = 5,
    kExitCorruptInput = 6,
    kExitOutput = 7,
};

// The whole program after the command line: loads, runs, prints, scores, reports.
int Run(const Options& options, const std::string& programPath);

} // namespace OvnHost
