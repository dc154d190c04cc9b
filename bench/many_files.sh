#!/usr/bin/env bash
# Installs the same trees with the real engine (a library from quillset-pack) and with `unzip -o`
# (a zip made by `zip` at the same level), alternating, on a RAM file system, and prints the
# median wall time of each, their ratio and the engine's peak resident memory. Then it counts
# the engine's system calls per member under strace on the 2,000-file tree and draws the install
# time against the file count for both (gnuplot, PNG).
#
#   bash bench/many_files.sh [ROUNDS] [BUILD_DIR] [OUT_DIR]    (defaults: 5, build, bench/out)
#
# Cases: small files (1-4 KB) 8,000 and 40,000 in one directory and 8,000 fifty to a directory;
# 2,000 files / 300 MB in ten directories; 16 files of 64 MB (1 GB). Set CASES to a space-separated
# subset of the case names (one8k one40k fifty8k mixed300 large1g queue40k plot) to run only those.
set -uo pipefail

rounds=${1:-5}
build=${2:-build}
out=${3:-bench/out}
cases=${CASES:-one8k one40k fifty8k mixed300 large1g queue40k plot}
cd "$(dirname "$0")/.."
for program in quillset quillset-pack; do
    [[ -x $build/$program ]] || { echo "many_files: $build/$program not found; build first" >&2; exit 2; }
done
for program in zip unzip /usr/bin/time; do
    command -v "$program" > /dev/null || { echo "many_files: $program not installed (scripts/deps.sh)" >&2; exit 2; }
done
build=$(cd "$build" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

base=${QS_BENCH_TMP:-/dev/shm}
work=$(mktemp -d "$base/qs-many-XXXXXX")
trap '[[ -n ${KEEP:-} ]] && echo "kept $work" >&2 || rm -rf "$work"' EXIT
results=$out/many_files.tsv
printf 'case\tfiles\tengine_s\tunzip_s\tratio\tengine_peak_MB\tunzip_peak_MB\n' > "$results"

# Makes $work/src (files), $work/A (engine, script, library) and $work/tree.zip for one case.
# make_tree FILES PER_DIR MIN_SIZE MAX_SIZE
make_tree() {
    local files=$1 per_dir=$2 min=$3 max=$4
    rm -rf "$work/src" "$work/A" "$work/tree.zip"
    mkdir -p "$work/src" "$work/A"
    python3 - "$work/src" "$files" "$per_dir" "$min" "$max" > "$work/manifest.txt" << 'EOF'
import os, random, sys
root, files, per_dir, lo, hi = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
rnd = random.Random(16)
words = [b"install", b"library", b"member", b"directory", b"disk", b"queue", b"the", b"of", b"and",
         b"file", b"engine", b"product"]
text = b" ".join(rnd.choice(words) for _ in range(400000)) + b"\r\n"
noise = os.urandom(1 << 22)
print("product Bench\nversion 1\ndefault-directory BENCH\nmethod deflate\nlevel 6")
dirs = (files + per_dir - 1) // per_dir if per_dir < files else 0
for d in range(dirs):
    print("directory D%d" % d)
    os.makedirs(os.path.join(root, "D%d" % d), exist_ok=True)
for i in range(files):
    size = rnd.randint(lo, hi)
    name = "F%05d.%s" % (i, "TXT" if i % 2 == 0 else "BIN")
    sub = "D%d" % (i // per_dir) if dirs else ""
    path = os.path.join(root, sub, name)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            pool = text if i % 2 == 0 else noise
            at = rnd.randrange(0, len(pool) - min(left, 1 << 20))
            n = min(left, 1 << 20)
            # Binary members: half noise, half repeated records, so they compress somewhat.
            chunk = pool[at:at + n] if i % 2 == 0 else (pool[at:at + n // 2] + bytes([i & 255]) * (n - n // 2))
            f.write(chunk)
            left -= n
    print("file src/%s%s%s" % (sub + "/" if sub else "", name, " dir=%d" % (i // per_dir + 1) if dirs else ""))
EOF
    (cd "$work" && /usr/bin/time -f '%M' -o pack.mem "$build/quillset-pack" library manifest.txt A/BENCH.PVL > pack.out 2>&1) ||
        { echo "many_files: quillset-pack failed:" >&2; cat "$work/pack.out" >&2; exit 2; }
    echo "quillset-pack library: $files files, peak resident $(($(tail -1 "$work/pack.mem") / 1024)) MB" >&2
    (cd "$work/src" && zip -q -r -6 "$work/tree.zip" .) || { echo "many_files: zip failed" >&2; exit 2; }
    cp "$build/quillset" "$work/A/quillset"
    printf '[InstallationDirectory] := C:\\BENCH\r\nQueAllFiles\r\nGetQuedFiles NoInterruption\r\nSoLong Quietly\r\n' \
        > "$work/A/SETUP.INF"
}

# Wall seconds and peak resident MB of one run: "SECONDS MB".
timed() {
    local start code kb
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/time.out" "$@" < /dev/null > "$work/run.out" 2>&1
    code=$?
    kb=$(tail -1 "$work/time.out")
    echo "$code $(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.3f", ns / 1e9 }') $((kb / 1024))"
}

engine_once() {
    rm -rf "$work/C" && mkdir -p "$work/C"
    (cd "$work/C" && timed "$work/A/quillset" --drive=C:"$work/C" --floppy=A:"$work/A" --keys-text=)
}

unzip_once() {
    rm -rf "$work/U" && mkdir -p "$work/U"
    timed unzip -o -q "$work/tree.zip" -d "$work/U"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure NAME FILES: alternates the two ROUNDS times and appends a line to the results.
measure() {
    local name=$1 files=$2 e u code secs mb epeak=0 upeak=0
    : > "$work/e.times"
    : > "$work/u.times"
    for _ in $(seq 1 "$rounds"); do
        read -r code secs mb <<< "$(engine_once)"
        [[ $code == 31 ]] || { echo "many_files: $name: engine exit $code: $(cat "$work/run.out")" >&2; exit 2; }
        echo "$secs" >> "$work/e.times"
        ((mb > epeak)) && epeak=$mb
        read -r code secs mb <<< "$(unzip_once)"
        [[ $code == 0 ]] || { echo "many_files: $name: unzip exit $code" >&2; exit 2; }
        echo "$secs" >> "$work/u.times"
        ((mb > upeak)) && upeak=$mb
    done
    diff -r "$work/src" "$work/C/BENCH" > /dev/null || { echo "many_files: $name: installed files differ" >&2; exit 2; }
    e=$(median < "$work/e.times")
    u=$(median < "$work/u.times")
    local ratio
    ratio=$(awk -v e="$e" -v u="$u" 'BEGIN { printf "%.2f", (u > 0) ? e / u : 0 }')
    printf '%s\t%d\t%s\t%s\t%s\t%d\t%d\n' "$name" "$files" "$e" "$u" "$ratio" "$epeak" "$upeak" | tee -a "$results"
}

syscalls_per_member() {
    command -v strace > /dev/null || { echo "many_files: strace not installed; no system call count" >&2; return; }
    rm -rf "$work/C" && mkdir -p "$work/C"
    (cd "$work/C" && strace -f -c -o "$work/strace.out" "$work/A/quillset" --drive=C:"$work/C" \
        --floppy=A:"$work/A" --keys-text= < /dev/null > /dev/null 2>&1)
    local total
    total=$(awk '$NF == "total" { print $4 }' "$work/strace.out")
    echo "system calls, 2,000-file install: $total in all, $(awk -v t="$total" 'BEGIN { printf "%.1f", t / 2000 }') per member"
    cp "$work/strace.out" "$out/strace-2000.txt"
    rm -rf "$work/U" && mkdir -p "$work/U"
    strace -f -c -o "$work/strace-unzip.out" unzip -o -q "$work/tree.zip" -d "$work/U" < /dev/null > /dev/null 2>&1
    total=$(awk '$NF == "total" { print $4 }' "$work/strace-unzip.out")
    echo "system calls, 2,000-file unzip -o: $total in all, $(awk -v t="$total" 'BEGIN { printf "%.1f", t / 2000 }') per member"
    cp "$work/strace-unzip.out" "$out/strace-unzip-2000.txt"
}

# Queueing 40,000 names in a QueFiles block, in library order and shuffled (no install): the
# member window pages through the swap file only for passes in order.
queue_order() {
    make_tree 40000 50 10 20
    local names=$work/names.txt
    (cd "$work/src" && find . -type f | sed 's|.*/||' | sort) > "$names"
    local order e code secs mb
    for order in in-order shuffled; do
        { printf 'QueFiles\r\n'
          if [[ $order == shuffled ]]; then shuf --random-source=<(yes) "$names"; else cat "$names"; fi | sed 's/$/\r/'
          printf 'EndQueFiles\r\nSoLong Quietly\r\n'; } > "$work/A/SETUP.INF"
        : > "$work/q.times"
        for _ in $(seq 1 "$rounds"); do
            read -r code secs mb <<< "$(cd "$work" && timed "$work/A/quillset" --drive=C:"$work/C" --floppy=A:"$work/A" --keys-text=)"
            [[ $code == 31 ]] || { echo "many_files: queue $order: engine exit $code" >&2; exit 2; }
            echo "$secs" >> "$work/q.times"
        done
        e=$(median < "$work/q.times")
        printf 'queue40k-%s\t40000\t%s\t-\t-\t%d\t-\n' "$order" "$e" "$mb" | tee -a "$results"
    done
}

for c in $cases; do
    case $c in
    one8k) make_tree 8000 8000 1000 4000 && measure one8k 8000 ;;
    one40k) make_tree 40000 40000 1000 4000 && measure one40k 40000 ;;
    fifty8k) make_tree 8000 50 1000 4000 && measure fifty8k 8000 ;;
    mixed300) make_tree 2000 200 20000 280000 && measure mixed300 2000 && syscalls_per_member ;;
    queue40k) mkdir -p "$work/C" && queue_order ;;
    large1g) make_tree 16 16 $((64 << 20)) $((64 << 20)) && measure large1g 16 ;;
    plot)
        # Install time against file count, small files in one directory: 1,000 to 40,000.
        printf 'files\tengine_s\tunzip_s\n' > "$out/many_files_scale.tsv"
        for n in 1000 2000 5000 10000 20000 40000; do
            make_tree "$n" "$n" 1000 4000
            measure "scale$n" "$n" > /dev/null
            tail -1 "$results" | awk -F'\t' '{ print $2 "\t" $3 "\t" $4 }' >> "$out/many_files_scale.tsv"
        done
        if command -v gnuplot > /dev/null; then
            gnuplot << EOF
set terminal png size 800,500
set output "$out/many_files.png"
set title "Installing small files into one directory (RAM file system)"
set xlabel "files"
set ylabel "wall time (s, median of $rounds)"
set key left top
set grid
plot "$out/many_files_scale.tsv" using 1:2 skip 1 with linespoints title "quillset", \
     "$out/many_files_scale.tsv" using 1:3 skip 1 with linespoints title "unzip -o"
EOF
            echo "plot: $out/many_files.png"
        else
            echo "many_files: gnuplot not installed; no plot" >&2
        fi
        ;;
    *) echo "many_files: unknown case $c" >&2; exit 2 ;;
    esac
done
