#!/usr/bin/env bash
# The main job: sets up a fresh machine, builds, and runs the plug-in in a host.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh plain
./build/bin/ovn-host --report report "$@"
