#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when any is missing.
set -euo pipefail
pkgs=(cmake g++ make pkg-config zlib1g-dev libncurses-dev libgtest-dev libbenchmark-dev clang tmux attr dosbox nasm
      dpkg-dev chromium fonts-dejavu-core)  # the last three for the package and screens-page tests
# Used by the benchmarks only (bench/patch_bench.cpp compares with xdelta3, bench/many_files.sh with
# unzip, counting calls with strace and plotting with gnuplot); never by the engine.
bench_pkgs=(xdelta3 zip unzip strace gnuplot-nox)
missing=()
for p in "${pkgs[@]}" "${bench_pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
