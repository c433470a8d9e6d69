#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing. Quiet when all are present.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config ccache lld
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-ocaf-dev libocct-data-exchange-dev libocct-visualization-dev
  qtbase5-dev qttools5-dev libqt5opengl5-dev libxcb1-dev
  libsuitesparse-dev liblapack-dev libblas-dev libtbb-dev
  libgl-dev libglu1-mesa-dev libosmesa6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3
  libmuparser-dev libfparser-dev
  libfftw3-dev
  xvfb xauth twm x11-utils xdotool xclip
  ffmpeg
  openmpi-bin libopenmpi-dev
  qttranslations5-l10n adwaita-icon-theme
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
