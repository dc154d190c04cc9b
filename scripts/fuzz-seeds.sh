#!/usr/bin/env bash
# Regenerates the fuzz seeds that are made by the builder: libraries, installer files, payload
# trailers, language modules, packed member streams, scrambled scripts, patch files and modem
# databases. The hand-written seeds
# (conditions, expressions, key scripts, command lines, screen texts ...) are kept as they are.
#
#   scripts/fuzz-seeds.sh [BUILD_DIR]     (default: build; needs BUILD_DIR/quillset-pack)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
pack="$build/quillset-pack"
corpus="$root/fuzz/corpus"
[ -x "$pack" ] || { echo "fuzz-seeds: $pack not found; build the project first" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/qs-fuzz-seeds.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# A little-endian 32-bit number read from FILE at byte offset OFFSET (negative: from the end).
u32() {
  local file="$1" offset="$2" size
  size=$(stat -c %s "$file")
  [ "$offset" -lt 0 ] && offset=$((size + offset))
  od -An -tu4 -j "$offset" -N 4 "$file" | tr -d ' '
}

# Writes the byte PICK followed by FILE's bytes from START, COUNT of them, to OUT.
with_pick() {
  local pick="$1" file="$2" start="$3" count="$4" out="$5"
  { printf "\\x$pick"; tail -c +"$((start + 1))" "$file" | head -c "$count"; } >"$out"
}

mkdir -p "$work/src"
printf 'Hello from the seed library.\r\nA second line.\r\n' >"$work/src/readme.txt"
for i in $(seq 1 40); do printf 'line %02d of a text that repeats itself, so that it packs well\r\n' "$i"; done >"$work/src/notes.txt"
printf '\x00\x01\x02\x03\xff\xfe\xfd\xfc\x00\x00\x00\x00ABCDABCDABCD\x10\x20\x30' >"$work/src/tiny.bin"
: >"$work/src/empty.dat"
stamp="date=1994-03-01 time=12:00:00"

library() {  # NAME MANIFEST-BODY
  printf 'product Seed Product\nversion 1.0\n%s' "$2" >"$work/$1.txt"
  "$pack" library "$work/$1.txt" "$work/$1.PVL" >>"$work/log"
}

library implode "file src/readme.txt $stamp
file src/notes.txt $stamp text=yes
file src/tiny.bin $stamp
"
library stored "method stored
default-directory SEED
directory SUB
directory \\ROOTDIR
file src/readme.txt dir=1 mode=ifnewer attr=RA $stamp
file src/empty.dat dir=2 groups=1,2 depends=3 $stamp
"
library deflate "method deflate
level 9
entry-size 55
file src/notes.txt $stamp
file src/tiny.bin method=stored crc=none $stamp
"
library small-dict "dictionary 1024
disk-id yes
file src/notes.txt $stamp
file src/readme.txt crc=DEADBEEF $stamp
"
library one-implode "file src/notes.txt $stamp text=yes
"
library one-implode-bin "dictionary 2048
file src/tiny.bin $stamp
"
library one-deflate "method deflate
file src/notes.txt $stamp
"
library one-deflate-fast "method deflate
level 1
file src/readme.txt $stamp
"

rm -rf "$corpus/library" "$corpus/explode" "$corpus/inflate" "$corpus/startup_payload" \
       "$corpus/startup_trailer" "$corpus/module" "$corpus/pack_reader"
mkdir -p "$corpus/script" "$corpus/library" "$corpus/explode" "$corpus/inflate" "$corpus/startup_payload" \
         "$corpus/startup_trailer" "$corpus/module" "$corpus/pack_reader"

for l in implode stored deflate small-dict; do cp "$work/$l.PVL" "$corpus/library/$l.pvl"; done

# A one-member library holds that member's packed bytes from 0 to the directory tag (the tail's
# last field). The pick byte chooses the read size (low bits) and a write limit (0x80).
member() { u32 "$work/$1.PVL" -4; }
with_pick 01 "$work/one-implode.PVL" 0 "$(member one-implode)" "$corpus/explode/ascii-4k"
with_pick 86 "$work/one-implode-bin.PVL" 0 "$(member one-implode-bin)" "$corpus/explode/binary-2k-limited"
with_pick 3f "$work/one-implode.PVL" 0 "$(member one-implode)" "$corpus/explode/ascii-4k-big-reads"
with_pick 01 "$work/one-deflate.PVL" 0 "$(member one-deflate)" "$corpus/inflate/level6"
with_pick 40 "$work/one-deflate-fast.PVL" 0 "$(member one-deflate-fast)" "$corpus/inflate/level1-half-limit"
with_pick bf "$work/one-deflate.PVL" 0 "$(member one-deflate)" "$corpus/inflate/level6-big-reads-limited"

# Language modules.
cat >"$work/SEED.msg" <<'EOF'
@language Seed
@title Seed module
@0
Shall we speak Seed?
@1
Yes
@2
Y
@3
No
@4
N
@5
,
@6
.
@7
Drive %1 holds %2 of %3.
.cCentred line
@8

@9
A message with %9 and %%1.
EOF
"$pack" lrm "$work/SEED.msg" "$work/SEED.LRM" >>"$work/log"
"$pack" lrm "$root/lang/english.msg" "$work/ENGLISH.LRM" >>"$work/log"
cp "$work/SEED.LRM" "$corpus/module/seed.lrm"
cp "$work/ENGLISH.LRM" "$corpus/module/english.lrm"
head -c 40 "$work/SEED.LRM" >"$corpus/module/seed-cut"

# Installer files: a stand-in engine (the payload step only reads the trailer and the parts), with
# the parts in several combinations. The payload seeds carry the choice byte first (1: the
# module is named, 2: a script file lies beside the installer, 4: the script is not read).
printf 'ENGINE STAND-IN\n' >"$work/engine"
printf 'Dialog PressAKey\r\nHello\r\nEndDialog\r\nInCase 2 is\r\n=1: Beep\r\nEndInCase\r\nEndScript\r\n' >"$work/good.inf"
printf 'InCase 1 is\r\n=1: Beep\r\nEndScript\r\n' >"$work/unbalanced.inf"
{ printf 'Beep\r\nBeep\r\nDialog '; head -c 600 /dev/zero | tr '\0' 'x'; printf '\r\nEndScript\r\n'; } >"$work/long-line.inf"
"$pack" scramble "$work/good.inf" "$work/good.scr" >>"$work/log"

installer() {  # NAME ARGS...  (stored unchecked: some seeds hold scripts with mistakes on purpose)
  local name="$1"
  shift
  "$pack" installer --no-check --engine "$work/engine" "$@" --output "$work/$name.exe" >>"$work/log"
}
installer full --module "$work/SEED.LRM" --script "$work/good.inf" --library "$work/stored.PVL"
installer script --script "$work/good.scr"
installer module-only --module "$work/SEED.LRM"
installer bare
installer unbalanced --script "$work/unbalanced.inf"
installer long-line --script "$work/long-line.inf"

choice() {  # BYTE NAME
  { printf "\\x$1"; cat "$work/$2.exe"; } >"$corpus/startup_payload/$2-$1"
}
choice 00 full
choice 01 full
choice 00 script
choice 04 script
choice 03 module-only
choice 02 bare
choice 00 unbalanced
choice 00 long-line
for i in full script bare; do cat "$work/$i.exe" >"$corpus/startup_trailer/$i"; done

# The builder's reader: libraries, the first volume of a set (the others are not beside it), an
# installer file with a library in its payload.
for l in implode stored deflate; do cp "$work/$l.PVL" "$corpus/pack_reader/$l.pvl"; done
printf 'product Seed Product\nversion 1.0\nmethod stored\ndisk-size 1024\nfile src/notes.txt %s\nfile src/readme.txt %s\n' \
  "$stamp" "$stamp" >"$work/set.txt"
"$pack" library "$work/set.txt" "$work/set/SEED.PVL" >>"$work/log"
cp "$work/set/DISK1/SEED.001" "$corpus/pack_reader/set-first-volume.001"
cp "$work/full.exe" "$corpus/pack_reader/installer-full"

# Scrambled scripts for the script target (option byte 1: scrambled), without the file header.
{ printf '\x01'; tail -c +10 "$work/good.scr"; } >"$corpus/script/scrambled"

# Patch files for the patch target. Its pick byte chooses the old version's length (index into
# 0 1 2 20 4095 4096 4097 70000) and the old version is 'a' + i % 23; each seed is the builder's
# patch from that old version to an edited one. The hand-written twenty-bytes-example stays.
old_version() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%c", 97 + i % 23 }'; }
new_version() {
  awk -v n="$1" 'BEGIN {
    if (n == 0) printf "inserted run inserted run inserted run ";
    for (i = 0; i < n; i++) {
      if (i == int(n / 2)) printf "inserted run inserted run inserted run ";
      if (i % 997 == 5) printf "Z"; else printf "%c", 97 + i % 23;
    }
  }'
}
rm -f "$corpus/patch"/built-*
mkdir -p "$corpus/patch"
for pick in 0:0 1:1 4:4095 6:4097 7:70000; do
  n="${pick#*:}"
  old_version "$n" >"$work/old-$n"
  new_version "$n" >"$work/new-$n"
  "$pack" patch --name PROG.EXE "$work/old-$n" "$work/new-$n" "$work/patch-$n" >>"$work/log"
  with_pick "0${pick%%:*}" "$work/patch-$n" 0 "$(stat -c %s "$work/patch-$n")" "$corpus/patch/built-$n"
done

# Modem databases for the modem_dat target (pick byte 0: the first item, 1: one further down),
# built from the source form's seed.
rm -rf "$corpus/modem_dat"
mkdir -p "$corpus/modem_dat"
"$pack" modem "$corpus/modem_source/two-modems.txt" "$work/MODEM.DAT" >>"$work/log"
with_pick 00 "$work/MODEM.DAT" 0 "$(stat -c %s "$work/MODEM.DAT")" "$corpus/modem_dat/two-modems"
with_pick 01 "$work/MODEM.DAT" 0 "$(stat -c %s "$work/MODEM.DAT")" "$corpus/modem_dat/two-modems-down"
printf 'Manufacturer=\n' >"$work/empty-modem.txt"
"$pack" modem "$work/empty-modem.txt" "$work/EMPTY.DAT" >>"$work/log"
head -c 35 /dev/zero >>"$work/EMPTY.DAT"   # bytes after the last whole record
with_pick 00 "$work/EMPTY.DAT" 0 "$(stat -c %s "$work/EMPTY.DAT")" "$corpus/modem_dat/one-empty-record"

echo "fuzz-seeds: $(find "$corpus" -type f | wc -l) seed files, $(find "$corpus" -type f -printf "%s\n" | awk "{ s += \$1 } END { print s }") bytes in $corpus"
