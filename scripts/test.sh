#!/usr/bin/env bash
# Builds from nothing and runs every test: a Release build, then an ASan + UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."
# Tests that measure time run alone after the others, so a loaded machine cannot skew them.
timed='TimeGrows|Linear|Timing'
run_tests() {
  (cd "$1" && ctest --output-on-failure -j "$jobs" -E "$timed" && ctest --output-on-failure -R "$timed")
}
bash scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DQS_BENCH=OFF
cmake --build build-test -j "$jobs"
run_tests build-test
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQS_SANITIZE=ON -DQS_BENCH=OFF
cmake --build build-asan -j "$jobs"
run_tests build-asan  # leak detection on: a leak fails the test
