#!/usr/bin/env bash
# Builds the header fuzzers with clang and runs each for a bounded time (seconds, default 30)
# on a corpus seeded by code.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
./scripts/setup.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQUORVIN_FUZZ=ON -DQUORVIN_BUILD_TESTS=OFF -DQUORVIN_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j"$(nproc)" --target fuzz_nsfreader fuzz_nsfwriter fuzz_seeds
corpus=build-fuzz/corpus
./build-fuzz/tests/fuzz/fuzz_seeds "$corpus/reader" "$corpus/writer"
cd build-fuzz
./tests/fuzz/fuzz_nsfreader -max_total_time="$seconds" -max_len=400 corpus/reader
./tests/fuzz/fuzz_nsfwriter -max_total_time="$seconds" -max_len=500 corpus/writer
