#!/usr/bin/env bash
# Installs what the model training in train/ needs: Debian's Python 3 with torch,
# OpenCV, numpy, Pillow (text rendering) and onnx. Building, testing and running the
# plug-in never need these. Idempotent; needs root (or sudo) and the Debian registry.
set -euo pipefail

packages=(python3 python3-torch python3-opencv python3-numpy python3-pil python3-onnx
          fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-freefont-ttf)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-train-deps: all packages present"
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-train-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-train-deps: done"
