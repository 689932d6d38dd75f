#!/usr/bin/env bash
# Builds a fuzz target of the boost table reader with clang (32-bit,
# libFuzzer, AddressSanitizer and UBSan) and runs it on a copy of the seeds.
#   fuzz/run.sh [--target T] --runs N      N inputs from seed 1, fresh seeds
#   fuzz/run.sh [--target T] --seconds S   S seconds, keeping what earlier runs found
# Targets: maptable (the reader's invariants, the default) and maptable_model
# (the reader against a model of the file grammar).  Builds into build/fuzz/,
# or $FUZZ_BUILD_DIR.  Extra libFuzzer options may follow, e.g. -jobs=2.
# Exits nonzero when an input crashes the target; the input is kept in
# <build dir>/artifacts/.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FUZZ_BUILD_DIR:-$source_dir/build/fuzz}

usage() { echo "usage: $0 [--target maptable|maptable_model] --runs N | --seconds S [libFuzzer options]" >&2; exit 2; }
target_name=maptable
if [ "${1:-}" = --target ]; then
  [ $# -ge 2 ] || usage
  target_name=$2
  shift 2
fi
case $target_name in maptable|maptable_model) ;; *) usage ;; esac
[ $# -ge 2 ] || usage
mode=$1
case $mode in
  --runs) limit=(-runs="$2" -seed=1) ;;
  --seconds) limit=(-max_total_time="$2") ;;
  *) usage ;;
esac
[[ $2 =~ ^[0-9]+$ ]] || usage
shift 2

mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
target=$build_dir/${target_name}_fuzz
harness=$source_dir/fuzz/${target_name}_fuzz.cpp
# The reader is compiled as the modules are (optimised, i686 instructions,
# x87 arithmetic); the harness, and the model in it, for SSE2.
reader=("$source_dir/gauges/boost/maptable.cpp")
flags=(-m32 -std=c++20 -O1 -g -Wall -Wextra -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -I "$source_dir")
stale=0
[ -x "$target" ] || stale=1
for f in "$harness" "${reader[@]}" "$source_dir/gauges/boost/maptable.h" "$source_dir/frame/win32.h" \
         "$source_dir/fuzz/memory_files.h"; do
  [ "$f" -nt "$target" ] && stale=1
done
if [ "$stale" = 1 ]; then
  objects=()
  for f in "${reader[@]}"; do
    o=$build_dir/$target_name.$(basename "$f" .cpp).o
    clang++ "${flags[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}" -O2 -march=i686 -mno-sse -c "$f" -o "$o"
    objects+=("$o")
  done
  clang++ "${flags[@]}" -msse2 -mfpmath=sse "$harness" "${objects[@]}" -o "$target.tmp"
  mv "$target.tmp" "$target"
fi

corpus=$build_dir/corpus-$target_name
if [ "$mode" = --runs ]; then rm -rf "$corpus"; fi
mkdir -p "$corpus" "$build_dir/artifacts"
cp "$source_dir"/fuzz/corpus/maptable/* "$corpus"/

# Inputs a little longer than the 4095 characters the reader looks at.
exec "$target" -max_len=4400 -timeout=10 -print_final_stats=1 \
  -dict="$source_dir/fuzz/maptable.dict" \
  -artifact_prefix="$build_dir/artifacts/$target_name-" "${limit[@]}" "$@" "$corpus"
