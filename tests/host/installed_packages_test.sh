#!/usr/bin/env bash
# Builds the Debian packages from a build folder, unpacks them into a scratch root and runs
# the unpacked ovn-host on the demo scene: it must find the unpacked plug-in, its SDK and
# its networks by itself (no --plugin, no LD_LIBRARY_PATH) and report plates.
#   installed_packages_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch/cpack" -D CPACK_OUTPUT_FILE_PREFIX="$scratch/packages" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
shopt -s nullglob
plugin=("$scratch"/packages/ovn-lpr-plugin_*.deb)
host=("$scratch"/packages/ovn-host_*.deb)
[ ${#plugin[@]} -eq 1 ] && [ ${#host[@]} -eq 1 ] || { echo "expected one plug-in and one host package"; ls "$scratch/packages"; exit 1; }

fail() { echo "FAIL: $*"; exit 1; }
dpkg-deb -f "${host[0]}" Depends | grep "ovn-lpr-plugin" >/dev/null || fail "ovn-host does not depend on the plug-in package"
dpkg-deb -f "${host[0]}" Depends | grep "libc6" >/dev/null || fail "ovn-host lists no runtime libraries"

root="$scratch/root"
dpkg-deb -x "${plugin[0]}" "$root"
dpkg-deb -x "${host[0]}" "$root"
for file in usr/bin/ovn-host usr/lib/ovn/plugins/libLprDetector_Vimora.so usr/lib/systemd/system/ovn-host.service \
            etc/ovn-host/config.json; do
  [ -f "$root/$file" ] || fail "$file is not in the packages"
done
ls "$root"/usr/lib/ovn/plugins/VimoraSdk/VimoraNetworks/*.onnx >/dev/null || fail "no networks beside the plug-in"
dpkg-deb -e "${host[0]}" "$scratch/control"
grep -qx "/etc/ovn-host/config.json" "$scratch/control/conffiles" || fail "the configuration is no conffile"

# The installed example configuration is valid for the installed ovn-host (its input need not exist).
"$root/usr/bin/ovn-host" --service-config "$root/etc/ovn-host/config.json" --help >/dev/null ||
  fail "the example configuration is rejected"

env -u LD_LIBRARY_PATH "$root/usr/bin/ovn-host" --quiet --demo-size 960x540 --demo-frames 60 --demo-vehicles 3 \
  >"$scratch/events.jsonl" 2>"$scratch/errors.txt" || { cat "$scratch/errors.txt"; fail "the installed ovn-host failed"; }
plates=$(grep -c '"name":"plateRecognized"' "$scratch/events.jsonl" || true)
[ "$plates" -gt 0 ] || { cat "$scratch/errors.txt"; fail "the installed ovn-host reported no plate"; }
echo "installed ovn-host reported $plates plate event(s)"
