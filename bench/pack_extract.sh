#!/usr/bin/env bash
# Times `quillset-pack build`, `list` and `extract` against zip and unzip on the same files, and
# reads the peak resident memory of `extract` from /usr/bin/time, with many files and with one
# large member.
#
#   bash bench/pack_extract.sh [BUILD_DIR] [FILES] [MB]     (defaults: build, 1000, 100)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
files="${2:-1000}"
mb="${3:-100}"
pack="$(cd "$build" && pwd)/quillset-pack"
[ -x "$pack" ] || { echo "pack_extract: $pack not found; build the project first" >&2; exit 1; }
for tool in zip unzip /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "pack_extract: $tool is needed" >&2; exit 1; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/qs-pack-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Half text that packs well, half random bytes, in files of varied size; 8.3 names.
python3 - "$work/src" "$files" "$mb" <<'PY'
import os, random, sys
out, count, mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(out)
random.seed(5)
size = mb * 1024 * 1024 // count
words = [b"alpha", b"beta", b"gamma", b"delta", b"notes", b"lantern", b"setup", b"\r\n"]
with open(os.path.join(out, "..", "files.manifest"), "w") as m:
    m.write("product Bench\nversion 1\nmethod deflate\n")
    for i in range(count):
        name = "F%05d.%s" % (i, "TXT" if i % 2 == 0 else "BIN")
        n = random.randint(size // 2, size * 3 // 2)
        if i % 2 == 0:
            data = b" ".join(random.choice(words) for _ in range(n // 5))[:n]
        else:
            data = os.urandom(n)
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        m.write("file src/%s\n" % name)
PY
dd if=/dev/urandom of="$work/big.bin" bs=1M count=64 status=none
{ for i in 1 2 3 4; do cat "$work/big.bin"; done; } >"$work/src-big.dat"
printf 'product Bench\nversion 1\nmethod deflate\nlevel 1\nfile src-big.dat name=BIG.DAT\n' >"$work/big.manifest"

timed() {  # LABEL COMMAND...   prints: LABEL seconds peak-KB
  local label="$1"
  shift
  /usr/bin/time -f "%e %M" -o "$work/t" "$@" >/dev/null 2>&1
  printf '%-28s %8s s %9s KB\n' "$label" $(cat "$work/t")
}

cd "$work"
echo "$files files, $(du -sm src | cut -f1) MB; one member of 256 MB"
timed "quillset-pack library" "$pack" library files.manifest LIB.PVL
timed "zip -6 -q" zip -6 -q -r lib.zip src
timed "quillset-pack list" "$pack" list LIB.PVL
timed "unzip -l" unzip -l lib.zip
timed "quillset-pack extract" "$pack" extract LIB.PVL -d x1 -q
timed "unzip -q" unzip -q lib.zip -d x2
timed "quillset-pack verify" "$pack" verify LIB.PVL
timed "unzip -tq" unzip -tq lib.zip
cmp <(cd x1 && cat $(ls)) <(cd x2/src && cat $(ls)) && echo "extracted files identical"
timed "quillset-pack library (big)" "$pack" library big.manifest BIG.PVL
timed "quillset-pack extract (big)" "$pack" extract BIG.PVL -d x3 -q
cmp x3/BIG.DAT src-big.dat && echo "big member identical"
