#!/usr/bin/env bash
# Sets up, builds and runs every test. QUORVIN_SANITIZE=ON builds with the address and
# undefined-behaviour sanitizers, in a build folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh ${QUORVIN_EXTRA_PACKAGES:-}
sanitize=${QUORVIN_SANITIZE:-OFF}
build=build-tests
[ "$sanitize" = "ON" ] && build=build-sanitize
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIN_WERROR=ON -DQUORVIN_SANITIZE="$sanitize"
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
