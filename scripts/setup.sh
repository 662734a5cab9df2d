#!/usr/bin/env bash
# Installs what building, running and testing Quorvin need on Debian 12 (as root, or through sudo).
# Usage: setup.sh [--run] [package...]
# --run: only what building and running the program need, without the test tools.
set -euo pipefail

# Playback: libgme renders the songs, Qt Multimedia plays them.
packages=(cmake make g++ qt6-base-dev qt6-base-dev-tools libgl-dev libgme-dev qt6-multimedia-dev)
# Cold folders are read through io_uring where liburing is found; the program builds without it.
packages+=(pkgconf liburing-dev)
if [ "${1:-}" = "--run" ]; then
    shift
else
    packages+=(xvfb xauth xdotool desktop-file-utils appstream dpkg-dev file lintian)
    # The sound tests: a PulseAudio server of their own, its recorder, and sox to measure.
    packages+=(pulseaudio pulseaudio-utils sox)
    # The Windows file layer's test: cross-compiled with MinGW-w64, run under Wine.
    packages+=(g++-mingw-w64-x86-64-posix wine64)
    # The tests' own FUSE file system (case-insensitive mounts, mounts without the no-replace rename).
    packages+=(fuse3 libfuse3-dev)
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
