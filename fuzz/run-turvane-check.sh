#!/usr/bin/env bash
# Builds the table checker's fuzz target with clang (32-bit, libFuzzer,
# AddressSanitizer and UBSan) and runs it on the reader's seed corpus.
#   fuzz/run-turvane-check.sh --runs N      N inputs from seed 1, on a fresh copy of the seeds
#   fuzz/run-turvane-check.sh --seconds S   S seconds, keeping what earlier runs found
# Builds into build/fuzz-check/, or $FUZZ_BUILD_DIR.  Exits nonzero when an
# input crashes the target; the input is kept in <build dir>/artifacts/.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FUZZ_BUILD_DIR:-$source_dir/build/fuzz-check}

usage() { echo "usage: $0 --runs N | --seconds S" >&2; exit 2; }
[ $# -eq 2 ] || usage
case $1 in
  --runs) limit=(-runs="$2" -seed=1) ;;
  --seconds) limit=(-max_total_time="$2") ;;
  *) usage ;;
esac
[[ $2 =~ ^[0-9]+$ ]] || usage

mkdir -p "$build_dir/generated/ostrel"
build_dir=$(cd "$build_dir" && pwd)   # the target changes directory before reading its corpus
target=$build_dir/turvane_check_fuzz
sources=("$source_dir/fuzz/turvane_check_fuzz.cpp" "$source_dir"/turvane_check/{checker,chart,flight,reader,rows,run,table_file,text}.cpp
         "$source_dir/cli/cli.cpp" "$source_dir/cli/files.cpp"
         "$source_dir/gauges/boost/maptable.cpp" "$source_dir/gauges/boost/pressure.cpp")

# The version header CMake would generate, from the project's version.
version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
IFS=. read -r major minor patch <<<"$version"
sed -e "s/@PROJECT_VERSION@/$version/" -e "s/@PROJECT_VERSION_MAJOR@/$major/" \
    -e "s/@PROJECT_VERSION_MINOR@/$minor/" -e "s/@PROJECT_VERSION_PATCH@/$patch/" \
    "$source_dir/cmake/version.h.in" > "$build_dir/generated/ostrel/version.h.new"
cmp -s "$build_dir/generated/ostrel/version.h.new" "$build_dir/generated/ostrel/version.h" ||
  mv "$build_dir/generated/ostrel/version.h.new" "$build_dir/generated/ostrel/version.h"
rm -f "$build_dir/generated/ostrel/version.h.new"

stale=0
[ -x "$target" ] || stale=1
for f in "${sources[@]}" "$source_dir"/turvane_check/*.h "$source_dir"/gauges/boost/*.h "$source_dir"/cli/*.h \
         "$build_dir/generated/ostrel/version.h"; do
  [ "$f" -nt "$target" ] && stale=1
done
if [ "$stale" = 1 ]; then
  clang++ -m32 -std=c++20 -O1 -g -Wall -Wextra -Wno-missing-field-initializers \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -DBOOSTGAUGE_IN_CHECKER \
    -I "$source_dir" -I "$build_dir/generated" "${sources[@]}" -o "$target.tmp"
  mv "$target.tmp" "$target"
fi

corpus=$build_dir/corpus
if [ "$1" = --runs ]; then rm -rf "$corpus"; fi
mkdir -p "$corpus" "$build_dir/artifacts"
cp "$source_dir"/fuzz/corpus/maptable/* "$corpus"/

# Inputs a little longer than the 4095 characters the reader looks at.
exec "$target" -max_len=4400 -timeout=10 -print_final_stats=1 \
  -dict="$source_dir/fuzz/maptable.dict" \
  -artifact_prefix="$build_dir/artifacts/" "${limit[@]}" "$corpus"
