#!/usr/bin/env bash
# Installs the built Debian packages on this machine with dpkg -i, runs the installed
# ovn-host on the demo scene the way a user would (no --plugin, no LD_LIBRARY_PATH), and
# removes the packages again. Changes the machine: meant for a throw-away one (CI).
#   scripts/install-check.sh      (needs root or sudo; run after scripts/build.sh plain)
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
for p in ovn-host ovn-lpr-plugin; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    echo "install-check: $p is already installed here; not touching it"
    exit 1
  fi
done

scratch=$(mktemp -d)
cleanup() {
  $sudo dpkg --purge ovn-host ovn-lpr-plugin >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "install-check: FAIL: $*"; exit 1; }
bash scripts/package.sh >"$scratch/package.log" 2>&1 || { cat "$scratch/package.log"; fail "building the packages"; }
$sudo dpkg -i build/packages/ovn-lpr-plugin_*.deb build/packages/ovn-host_*.deb >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log"; fail "dpkg -i"; }
[ "$(command -v ovn-host)" = /usr/bin/ovn-host ] || fail "ovn-host is not on the PATH"
ovn-host --service-config /etc/ovn-host/config.json --help >/dev/null || fail "the installed configuration is rejected"

(cd "$scratch" && env -u LD_LIBRARY_PATH ovn-host --quiet --demo-size 960x540 --demo-frames 60 --demo-vehicles 3 \
  >events.jsonl 2>errors.txt) || { cat "$scratch/errors.txt"; fail "the installed ovn-host failed"; }
plates=$(grep -c '"name":"plateRecognized"' "$scratch/events.jsonl" || true)
[ "$plates" -gt 0 ] || { cat "$scratch/errors.txt"; fail "the installed ovn-host reported no plate"; }

$sudo dpkg --purge ovn-host ovn-lpr-plugin >"$scratch/purge.log" 2>&1 || { cat "$scratch/purge.log"; fail "dpkg --purge"; }
[ ! -e /usr/bin/ovn-host ] && [ ! -e /usr/lib/ovn/plugins/libLprDetector_Vimora.so ] || fail "files left after --purge"
echo "install-check: dpkg -i, the installed ovn-host reported $plates plate event(s), dpkg --purge: ok"
