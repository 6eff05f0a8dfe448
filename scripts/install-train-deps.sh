#!/usr/bin/env bash
# Installs what the model training in train/ needs: Debian's Python 3 with torch,
# OpenCV, numpy, Pillow (text rendering) and onnx. Building, testing and running the
# plug-in never need these. Idempotent; needs root (or sudo) and the Debian registry.
set -euo pipefail

packages=(python3 python3-torch python3-opencv python3-numpy python3-pil python3-onnx
          fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-freefont-ttf)

source "$(dirname "$0")/apt-install.sh"
apt_install install-train-deps "${packages[@]}"
