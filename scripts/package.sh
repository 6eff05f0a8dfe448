#!/usr/bin/env bash
# Builds the Debian packages (the plug-in folder, and ovn-host as a service) into
# build/packages with CPack.
#   scripts/package.sh        (OVN_JOBS sets the build's parallel jobs, default 2)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh plain ovn-host LprDetector_Vimora vimora_networks
rm -rf build/packages
(cd build && cpack -G DEB -C RelWithDebInfo)
ls build/packages/*.deb
