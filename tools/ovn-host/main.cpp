// ovn-host: runs the plate recognition plug-in on a recording the way a
// video-management host does, and prints what it reports.
#include <cstdio>

#include "Options.h"
#include "Run.h"

int main(int argc, char** argv)
{
    try {
        const OvnHost::Options options = OvnHost::ParseOptions(argc, argv);
        if (options.help) {
            std::fputs(OvnHost::UsageText().c_str(), stdout);
            return OvnHost::kExitOk;
        }
        return OvnHost::Run(options, argv[0]);
    } catch (const OvnHost::UsageError& error) {
        std::fprintf(stderr, "ovn-host: %s (see --help)\n", error.what());
        return OvnHost::kExitUsage;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ovn-host: %s\n", error.what());
        return 1;
    }
}
