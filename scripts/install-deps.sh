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
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libavdevice-dev
  ffmpeg
  libmosquitto-dev mosquitto libcurl4-openssl-dev libcli11-dev
  clang libclang-rt-14-dev
  binutils
)

source "$(dirname "$0")/apt-install.sh"
apt_install install-deps "${packages[@]}"
