#!/usr/bin/env bash
# Builds the boost table reader's fuzz target with clang (32-bit, libFuzzer,
# AddressSanitizer and UBSan) and runs it on a copy of the seed corpus.
#   fuzz/run.sh --runs N      N inputs from seed 1, on a fresh copy of the seeds
#   fuzz/run.sh --seconds S   S seconds, keeping what earlier runs found
# Builds into build/fuzz/, or $FUZZ_BUILD_DIR.  Exits nonzero when an input
# crashes the target; the input is kept in <build dir>/artifacts/.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FUZZ_BUILD_DIR:-$source_dir/build/fuzz}

usage() { echo "usage: $0 --runs N | --seconds S" >&2; exit 2; }
[ $# -eq 2 ] || usage
case $1 in
  --runs) limit=(-runs="$2" -seed=1) ;;
  --seconds) limit=(-max_total_time="$2") ;;
  *) usage ;;
esac
[[ $2 =~ ^[0-9]+$ ]] || usage

mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)   # the target changes directory before reading its corpus
target=$build_dir/maptable_fuzz
sources=("$source_dir/fuzz/maptable_fuzz.cpp" "$source_dir/gauges/boost/maptable.cpp")
stale=0
[ -x "$target" ] || stale=1
for f in "${sources[@]}" "$source_dir/gauges/boost/maptable.h"; do
  [ "$f" -nt "$target" ] && stale=1
done
if [ "$stale" = 1 ]; then
  clang++ -m32 -std=c++20 -O1 -g -Wall -Wextra \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I "$source_dir" "${sources[@]}" -o "$target.tmp"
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
