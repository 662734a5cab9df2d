#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmark) in build-run and starts it. The next start
# reuses that build and compiles only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

# Said before anything is installed or built: without a display all of that would be for nothing.
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Quorvin needs a graphical display (set DISPLAY or WAYLAND_DISPLAY), and none was found." >&2
    exit 1
fi

./scripts/setup.sh --run
build=build-run
# A configure that failed leaves a cache but no build system; the summary is written last.
if [ ! -f "$build/CMakeFiles/TargetDirectories.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVIN_BUILD_TESTS=OFF -DQUORVIN_BUILD_BENCH=OFF
fi
cmake --build "$build" -j"$(nproc)" --target quorvin
exec "./$build/bin/quorvin"
