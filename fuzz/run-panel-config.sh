#!/usr/bin/env bash
# Builds the panel configuration's fuzz target with clang (32-bit,
# libFuzzer, AddressSanitizer and UBSan) and runs it on its seeds.
#   fuzz/run-panel-config.sh --runs N      N inputs from seed 1, on a fresh copy of the seeds
#   fuzz/run-panel-config.sh --seconds S   S seconds, keeping what earlier runs found
# Extra libFuzzer options may follow (-jobs=2 -workers=2).  Builds into
# build/fuzz-panel/, or $FUZZ_BUILD_DIR.  Exits nonzero when an input
# crashes the target; the input is kept in <build dir>/artifacts/.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FUZZ_BUILD_DIR:-$source_dir/build/fuzz-panel}

usage() { echo "usage: $0 --runs N | --seconds S [libFuzzer options]" >&2; exit 2; }
[ $# -ge 2 ] || usage
case $1 in
  --runs) limit=(-runs="$2" -seed=1) ;;
  --seconds) limit=(-max_total_time="$2") ;;
  *) usage ;;
esac
[[ $2 =~ ^[0-9]+$ ]] || usage
mode=$1
shift 2

mkdir -p "$build_dir/generated/ostrel"
build_dir=$(cd "$build_dir" && pwd)

# The version header CMake would generate, from the project's version.
version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
IFS=. read -r major minor patch <<<"$version"
sed -e "s/@PROJECT_VERSION@/$version/" -e "s/@PROJECT_VERSION_MAJOR@/$major/" \
    -e "s/@PROJECT_VERSION_MINOR@/$minor/" -e "s/@PROJECT_VERSION_PATCH@/$patch/" \
    "$source_dir/cmake/version.h.in" > "$build_dir/generated/ostrel/version.h.new"
cmp -s "$build_dir/generated/ostrel/version.h.new" "$build_dir/generated/ostrel/version.h" ||
  mv "$build_dir/generated/ostrel/version.h.new" "$build_dir/generated/ostrel/version.h"
rm -f "$build_dir/generated/ostrel/version.h.new"
target=$build_dir/panel_config_fuzz
sources=("$source_dir/fuzz/panel_config_fuzz.cpp" "$source_dir/host/panel_config.cpp"
         "$source_dir/cli/cli.cpp" "$source_dir/cli/files.cpp")
stale=0
[ -x "$target" ] || stale=1
for f in "${sources[@]}" "$source_dir/host/panel_config.h" "$source_dir"/cli/*.h \
         "$build_dir/generated/ostrel/version.h"; do
  [ "$f" -nt "$target" ] && stale=1
done
if [ "$stale" = 1 ]; then
  clang++ -m32 -std=c++20 -O1 -g -Wall -Wextra -Wno-missing-field-initializers \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I "$source_dir" -I "$build_dir/generated" "${sources[@]}" -o "$target.tmp"
  mv "$target.tmp" "$target"
fi

corpus=$build_dir/corpus
if [ "$mode" = --runs ]; then rm -rf "$corpus"; fi
mkdir -p "$corpus" "$build_dir/artifacts"
cp "$source_dir"/fuzz/corpus/panel_config/* "$corpus"/

exec "$target" -max_len=4400 -timeout=10 -print_final_stats=1 \
  -dict="$source_dir/fuzz/panel_config.dict" \
  -artifact_prefix="$build_dir/artifacts/" "${limit[@]}" "$@" "$corpus"
