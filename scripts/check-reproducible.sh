#!/usr/bin/env bash
# check-reproducible.sh SOURCE-DIR BUILD-DIR TARGET...
# Builds the gauge modules once more, in a fresh directory of another name,
# and compares every module byte for byte with the ones in BUILD-DIR/modules.
# Then packs the release archive (cmake/Package.cmake) from BUILD-DIR twice,
# a second apart and through staging folders made afresh, and compares the
# two byte for byte; the archive's files must be in sorted order.
set -euo pipefail
source_dir=$1 build_dir=$2
shift 2
again="$build_dir/reproducible-check"
rm -rf "$again"
# Without the compiler cache, which would hand back the first build's objects.
cmake -S "$source_dir" -B "$again" --preset windows -DOSTREL_CCACHE=OFF >/dev/null
cmake --build "$again" -j "$(nproc)" --target "$@" >/dev/null
count=0
for module in "$build_dir"/modules/*.gau; do
  cmp "$module" "$again/modules/$(basename "$module")"
  count=$((count + 1))
done
rm -rf "$again"

export SOURCE_DATE_EPOCH=315532800
for pass in 1 2; do
  rm -rf "$build_dir/package-check-$pass"
  [ "$pass" = 1 ] || sleep 1
  (cd "$build_dir" && cpack -G ZIP -B "$build_dir/package-check-$pass" >/dev/null)
done
first=$(echo "$build_dir"/package-check-1/*.zip)
cmp "$first" "$build_dir/package-check-2/$(basename "$first")"
if ! cmake -E tar tf "$first" | LC_ALL=C sort -c; then
  echo "the files of $first are not in sorted order" >&2
  exit 1
fi
rm -rf "$build_dir"/package-check-*
echo "$count modules built twice and the release archive packed twice, byte for byte the same"
