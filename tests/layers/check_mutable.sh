#!/usr/bin/env bash
# Counts the mutable objects at namespace, class or function scope in each engine folder's library
# (objects in .data, .bss and their thread-local forms; constant tables in .rodata and
# .data.rel.ro are not counted, nor the guard variables of function-scope statics) and fails when a
# folder holds more than its ceiling in tests/layers/mutable_objects.txt.
# Usage: check_mutable.sh SOURCE_DIR BUILD_DIR [--list]
set -euo pipefail
src=$1 build=$2 list=${3:-}
ceilings="$src/tests/layers/mutable_objects.txt"
status=0
total=0
while read -r folder ceiling; do
  case "$folder" in ''|'#'*) continue ;; esac
  lib="$build/libqs_$folder.a"
  [ -f "$lib" ] || { echo "missing $lib"; status=1; continue; }
  names=$(objdump -t "$lib" | perl -ne '
    next unless /^\S+ (.{7}) (\S+)\t\S+\s+(?:\.hidden )?(\S+)$/;
    my ($flags, $sec, $name) = ($1, $2, $3);
    next unless $flags =~ /O/;
    next unless $sec =~ /^\.(bss|data|tbss|tdata)(\.|$)/;
    next if $sec =~ /^\.data\.rel\.ro/ || $name =~ /^(_ZGV|DW\.ref\.|__odr_asan|__asan|__ubsan|__sancov)/;
    print "$name\n";' | sort -u | c++filt)
  count=$(printf '%s' "$names" | grep -c . || true)
  total=$((total + count))
  if [ "$count" -gt "$ceiling" ]; then
    echo "$folder: $count mutable objects, more than the $ceiling allowed:"; printf '%s\n' "$names" | sed 's/^/  /'
    status=1
  elif [ "$list" = --list ]; then
    echo "$folder: $count (ceiling $ceiling)"; printf '%s\n' "$names" | sed 's/^/  /'
  fi
done < "$ceilings"
echo "mutable objects in the engine's libraries: $total"
exit $status
