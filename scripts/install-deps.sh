#!/usr/bin/env bash
# Installs the Debian packages the build, tests and tools need. Idempotent: only
# missing packages are fetched. Needs root (or sudo) and the Debian registry.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libboost-thread-dev libboost-system-dev libboost-filesystem-dev
  libboost-date-time-dev libboost-dev
  libjsoncpp-dev libfmt-dev libcrypto++-dev uuid-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libyuv-dev
  libopencv-dev fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-freefont-ttf
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  clang libclang-rt-14-dev
  binutils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
