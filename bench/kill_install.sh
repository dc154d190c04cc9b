#!/usr/bin/env bash
# Kills the engine with SIGKILL at random moments of an installation over older versions and
# checks, after every kill, that each target holds its old or its new version byte for byte; then
# the next, complete run must leave every target new and no temporary file anywhere on drive C:.
#
#   bash bench/kill_install.sh [TRIALS] [BUILD_DIR]      (defaults: 100, build)
#
# Prints one summary line: trials, kills that landed while the engine ran, kills that landed
# mid-install (old and new versions side by side, or a temporary left), failures. Exits 1 when
# anything failed.
set -uo pipefail

trials=${1:-100}
build=${2:-build}
cd "$(dirname "$0")/.."
for program in quillset quillset-pack; do
    if [[ ! -x $build/$program ]]; then
        echo "kill_install: $build/$program not found; build first (cmake -S . -B $build && cmake --build $build)" >&2
        exit 2
    fi
done
build=$(cd "$build" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/qs-kill-XXXXXX")
engine_pid=
cleanup() {
    if [[ -n $engine_pid ]]; then kill -KILL "$engine_pid" 2>/dev/null; wait "$engine_pid" 2>/dev/null; fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/A" "$work/C" "$work/src" "$work/old"
cp "$build/quillset" "$work/A/quillset"
printf '[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n' > "$work/A/SETUP.INF"

# 24 members, half text and half random bytes, in the installation directory and in SUB, packed
# by each of the three methods; the old versions differ in size and contents.
methods=(deflate implode stored)
manifest="product P
version 1
directory SUB
"
targets=()
for i in $(seq 0 23); do
    size=$((4000 + i * 60000))
    name=F$i.BIN
    if ((i % 2)); then
        head -c "$size" /dev/urandom > "$work/src/$name"
        head -c $((size / 2 + 300)) /dev/urandom > "$work/old/$name"
        where=DEST/SUB
        manifest+="file src/$name method=${methods[i % 3]} dir=1
"
    else
        seq 1 "$size" | head -c "$size" > "$work/src/$name"
        seq 7 "$size" | tr 0-9 a-j | head -c $((size / 2 + 300)) > "$work/old/$name"
        where=DEST
        manifest+="file src/$name method=${methods[i % 3]}
"
    fi
    targets+=("$where/$name")
done
printf '%s' "$manifest" > "$work/manifest.txt"
if ! (cd "$work" && "$build/quillset-pack" library manifest.txt A/PROD.PVL > pack.out 2>&1); then
    echo "kill_install: quillset-pack failed:" >&2
    cat "$work/pack.out" >&2
    exit 2
fi

put_old_versions() {
    rm -rf "$work/C/DEST"
    mkdir -p "$work/C/DEST/SUB"
    for t in "${targets[@]}"; do cp "$work/old/${t##*/}" "$work/C/$t"; done
}

# One letter per target: o old, n new, - missing, ? anything else.
versions() {
    local v= t
    for t in "${targets[@]}"; do
        if [[ ! -e $work/C/$t ]]; then v+=-
        elif cmp -s "$work/C/$t" "$work/src/${t##*/}"; then v+=n
        elif cmp -s "$work/C/$t" "$work/old/${t##*/}"; then v+=o
        else v+=?
        fi
    done
    echo "$v"
}

temporaries() { find "$work/C" -name '.~qs*' | wc -l; }

run_engine() {
    (cd "$work/C" && exec "$work/A/quillset" --drive=C:"$work/C" --floppy=A:"$work/A" --keys-text= \
        < /dev/null > "$work/engine.out" 2>&1)
}

all_new=$(printf 'n%.0s' "${targets[@]}")
put_old_versions
start_ns=$(date +%s%N)
run_engine
code=$?
run_us=$((($(date +%s%N) - start_ns) / 1000))
if [[ $code != 31 || $(versions) != "$all_new" ]]; then
    echo "kill_install: a whole run did not install (exit $code): $(cat "$work/engine.out")" >&2
    exit 2
fi

landed=0 mid=0 failures=0
for trial in $(seq 1 "$trials"); do
    put_old_versions
    delay_us=$(((RANDOM * 32768 + RANDOM) % run_us))
    (cd "$work/C" && exec "$work/A/quillset" --drive=C:"$work/C" --floppy=A:"$work/A" --keys-text= \
        < /dev/null > "$work/engine.out" 2>&1) &
    engine_pid=$!
    sleep "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))"
    kill -KILL "$engine_pid" 2>/dev/null
    { wait "$engine_pid"; } 2>/dev/null  # no "Killed" report from the shell
    status=$?
    engine_pid=
    v=$(versions)
    left=$(temporaries)
    ((status == 137)) && ((++landed))
    if [[ $v == *o* && $v == *n* ]] || ((left > 0)); then ((++mid)); fi
    if [[ $v == *[^on]* ]]; then
        echo "trial $trial: after the kill at ${delay_us} us: $v" >&2
        ((++failures))
        continue
    fi
    run_engine
    code=$?
    v=$(versions)
    left=$(temporaries)
    if [[ $code != 31 || $v != "$all_new" || $left != 0 ]]; then
        echo "trial $trial: the next run: exit $code, $v, $left temporaries left" >&2
        ((++failures))
    fi
done

echo "kill_install: trials=$trials killed_while_running=$landed mid_install=$mid failures=$failures" \
    "(a whole run $((run_us / 1000)) ms, $((${#targets[@]})) files)"
((failures == 0))
