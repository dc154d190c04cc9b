#!/usr/bin/env bash
# Builds the engine and runs the demo installer in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target engine quillset-pack
exec build/quillset --source=examples/demo "$@"
