#!/usr/bin/env bash
# Builds the engine and runs the demo installer (Lantern Notes 2.1) in this terminal.
#
# The product's media (demo.inf and the library DEMO.PVL, made with build/quillset-pack) and
# the target drive C: are folders under a fresh temporary directory; nothing is written into
# the repository or the current directory. Extra arguments go to the engine (-J plain
# frames, -M monochrome, ...). QS_DEMO_KEEP=0 removes the temporary directory afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/deps.sh
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQS_BENCH=OFF >/dev/null
fi
cmake --build build -j "$(nproc)" --target engine quillset-pack

work=$(mktemp -d "${TMPDIR:-/tmp}/lantern-demo.XXXXXX")
mkdir -p "$work/media" "$work/C"
build/quillset-pack library examples/demo/demo.manifest "$work/media/DEMO.PVL"
cp examples/demo/demo.inf "$work/media/demo.inf"

set +e
(cd "$work" && "$root/build/quillset" --source="$work/media" --drive=C:"$work/C" "$@" demo.inf)
code=$?
set -e

echo
echo "The installer ended with exit code $code."
if [ -n "$(find "$work/C" -mindepth 1 -print -quit)" ]; then
  echo "Drive C: of the demo was $work/C; it now holds:"
  (cd "$work/C" && find . -mindepth 1 | sed 's|^\./|  C:/|' | sort)
  # The log is in the installation directory the user chose, at any depth (or the root).
  find "$work/C" -type f -name INSTALL.LOG | sort | while read -r log; do
    echo "The installation log is $log"
  done
else
  echo "Nothing was installed (drive C: of the demo was $work/C)."
fi
if [ "${QS_DEMO_KEEP:-1}" = 0 ]; then
  rm -rf "$work"
  echo "Removed $work."
fi
exit "$code"
