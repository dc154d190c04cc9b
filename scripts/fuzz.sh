#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer) in their
# own build folder and runs each one for SECONDS on its seed corpus, several at a time. The seeds in
# fuzz/corpus/ are copied into a working corpus first, so the repository's corpus never grows.
#
#   scripts/fuzz.sh [SECONDS] [TARGET ...]       (default: 60 seconds, every target in fuzz/)
#
# Environment: FUZZ_JOBS (targets run at once, default 8), FUZZ_BUILD (build folder, default
# build-fuzz). Exit status 0 when no target found anything; 1 when one crashed, leaked, timed out
# or ran out of memory; its input and log are kept under BUILD/fuzz-findings/TARGET/.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
[ $# -gt 0 ] && shift
case "$seconds" in '' | *[!0-9]*) echo "fuzz: SECONDS must be a number, not '$seconds'" >&2; exit 2 ;; esac
jobs="${FUZZ_JOBS:-8}"
build="${FUZZ_BUILD:-$root/build-fuzz}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
for t in "${targets[@]}"; do
  [ -f "$root/fuzz/$t.cpp" ] || { echo "fuzz: no target fuzz/$t.cpp" >&2; exit 2; }
  [ -d "$root/fuzz/corpus/$t" ] || { echo "fuzz: no seed corpus fuzz/corpus/$t/" >&2; exit 2; }
done

mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DQS_FUZZ=ON -DQS_TESTS=OFF -DQS_BENCH=OFF >"$build/fuzz-configure.log" 2>&1 ||
  { tail -40 "$build/fuzz-configure.log" >&2; exit 1; }
cmake --build "$build" -j "$jobs" --target $(printf 'fuzz_%s ' "${targets[@]}") >"$build/fuzz-build.log" 2>&1 ||
  { tail -40 "$build/fuzz-build.log" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/qs-fuzz-run.XXXXXX")"
trap 'rm -rf "$work"' EXIT
findings="$build/fuzz-findings"
rm -rf "$findings"

# One target: its seeds copied into a working corpus, then the fuzzer for the given time. A
# finding leaves the input libFuzzer wrote and the log in the findings folder.
run_one() {
  local t="$1" dir="$work/$1"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp -R "$root/fuzz/corpus/$t/." "$dir/corpus/"
  if (cd "$dir" && ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$build/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
          -artifact_prefix="$dir/artifacts/" -print_final_stats=1 corpus >"$dir/log" 2>&1); then
    echo "fuzz: $t: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$') runs, nothing found"
  else
    mkdir -p "$findings/$t"
    cp "$dir/log" "$findings/$t/log"
    cp -R "$dir/artifacts/." "$findings/$t/" 2>/dev/null || true
    echo "fuzz: $t: FOUND something: $(grep -m1 -E 'ERROR: |runtime error|SUMMARY' "$dir/log" || echo 'see the log')"
    echo "fuzz: $t: input and log in $findings/$t/"
    return 1
  fi
}

failed=0
running=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done

exit "$failed"
