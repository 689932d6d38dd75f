#!/usr/bin/env bash
# check-reproducible.sh SOURCE-DIR BUILD-DIR TARGET...
# Builds the gauge modules once more, in a fresh directory of another name,
# and compares every module byte for byte with the ones in BUILD-DIR/modules.
set -euo pipefail
source_dir=$1 build_dir=$2
shift 2
again="$build_dir/reproducible-check"
rm -rf "$again"
cmake -S "$source_dir" -B "$again" --preset windows >/dev/null
cmake --build "$again" -j "$(nproc)" --target "$@" >/dev/null
count=0
for module in "$build_dir"/modules/*.gau; do
  cmp "$module" "$again/modules/$(basename "$module")"
  count=$((count + 1))
done
rm -rf "$again"
echo "$count modules built twice, byte for byte the same"
