#!/usr/bin/env bash
# check-no-constructors.sh OBJDUMP OBJECT...
# A gauge module links none of the toolchain's start-up code, so nothing
# would run a static constructor or register a destructor: fails when any of
# the module's object files holds one (a .ctors, .dtors or .init_array
# section, or a TLS callback), naming the file.
set -euo pipefail
objdump=$1
shift
status=0
checked=0
for object in "$@"; do
  case $object in *.obj|*.o) ;; *) continue ;; esac   # compiled resources hold no code
  headers=$("$objdump" -h "$object")
  checked=$((checked + 1))
  if sections=$(grep -oE '\.(ctors|dtors|init_array|fini_array|CRT\$XL[A-Z])[^ ]*' <<<"$headers"); then
    echo "check-no-constructors: $object holds ${sections//$'\n'/, }: a static initialiser that no start-up code would run" >&2
    status=1
  fi
done
[ "$checked" -gt 0 ] || { echo "check-no-constructors: no object files given" >&2; exit 1; }
exit "$status"
