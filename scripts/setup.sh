#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, then configures and builds into build/.
# Usage: scripts/setup.sh [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libuv1-dev qt6-base-dev libglib2.0-dev libicu-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  media-types perl libcgi-pm-perl
  curl iproute2 util-linux procps xvfb xauth chromium firefox-esr
  openbox wmctrl xdotool
  qt6-wayland weston
  man-db desktop-file-utils appstream file
)

scripts/install-missing.sh "${PACKAGES[@]}"

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja "$@" >/dev/null
# JOBS limits parallel compiles (several builds sharing one machine).
cmake --build "$BUILD_DIR" ${JOBS:+-j "$JOBS"}
