#!/usr/bin/env bash
# Fails when the engine's own code defines a weak symbol: in the sources (the attribute or the
# pragma) or in the objects (a weak definition outside a COMDAT group, which is what inline
# functions and templates use).
# Usage: check_weak.sh SOURCE_DIR OBJECT_DIR
set -euo pipefail
src=$1
objects=$2
status=0
if grep -rnE '__attribute__\(\(\s*weak|\[\[gnu::weak\]\]|#\s*pragma\s+weak|__weak__' \
    "$src/src" "$src/tools" --include='*.cpp' --include='*.h' --include='*.inc'; then
  echo "weak definitions in the sources (above)"
  status=1
fi
while IFS= read -r -d '' obj; do
  source=${obj#*_objects.dir/}
  [[ -f "$src/${source%.o}" ]] || continue   # left over from a removed source file
  # Sections that belong to a COMDAT group carry the flag G.
  grouped=$(readelf -SW "$obj" | awk '/^ *\[ *[0-9]+\]/ { sub(/^ *\[ */, ""); idx=$1; sub(/\].*/, "", idx); if ($0 ~ / [A-Z]*G[A-Z]* /) print idx }' | tr '\n' ' ')
  while read -r _ _ _ type bind _ ndx name; do
    [[ "$bind" == WEAK && "$ndx" =~ ^[0-9]+$ ]] || continue
    [[ " $grouped " == *" $ndx "* ]] && continue
    echo "$obj: weak definition of $name"
    status=1
  done < <(readelf -sW "$obj" | tail -n +4)
done < <(find "$objects" -path '*qs_*_objects.dir*' -name '*.o' -print0)
[[ $status == 0 ]] && echo "no weak definitions"
exit $status
