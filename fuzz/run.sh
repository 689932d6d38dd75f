#!/usr/bin/env bash
# Builds a fuzz target with clang (32-bit, libFuzzer, AddressSanitizer and
# UBSan) and runs it on a copy of its seeds.
#   fuzz/run.sh [--target T] --runs N      N inputs from seed 1, on a fresh copy of the seeds
#   fuzz/run.sh [--target T] --seconds S   S seconds, keeping what earlier runs found
# Targets (fuzz/README.md): maptable (the default), maptable_model,
# turvane_check, panel_config, bmp_file, scene.  Builds into build/fuzz/, or
# $FUZZ_BUILD_DIR: the program is <build dir>/T_fuzz, what it finds is kept
# in <build dir>/corpus-T/.  Extra libFuzzer options may follow, e.g.
# -jobs=2 -workers=2 (each job then runs the whole limit).  Exits nonzero
# when an input crashes the target; the input is kept in
# <build dir>/artifacts/T-crash-*.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FUZZ_BUILD_DIR:-$source_dir/build/fuzz}
targets="maptable|maptable_model|turvane_check|panel_config|bmp_file|scene"

usage() { echo "usage: $0 [--target $targets] --runs N | --seconds S [libFuzzer options]" >&2; exit 2; }
target_name=maptable
if [ "${1:-}" = --target ]; then
  [ $# -ge 2 ] || usage
  target_name=$2
  shift 2
fi
[[ $target_name =~ ^($targets)$ ]] || usage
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
build_dir=$(cd "$build_dir" && pwd)   # the target changes directory before reading its corpus

# What each target is made of: the harness, sources compiled with it, sources
# compiled as the modules compile them (optimised, Pentium, x87 arithmetic),
# extra flags, the headers it depends on, its seeds and its dictionary.
harness=$source_dir/fuzz/${target_name}_fuzz.cpp
sources=()
module_sources=()
extra=(-Wno-missing-field-initializers)
libs=()
headers=("$source_dir"/cli/*.h "$source_dir"/formats/*.h "$source_dir"/host/*.h "$source_dir/frame/win32.h" "$source_dir/fuzz/memory_files.h")
seeds=maptable
dict=maptable
# Every file of cli/ but the other platform's.
cli_sources=()
for file in "$source_dir"/cli/*.cpp; do
  [[ $file == *_windows.cpp ]] || cli_sources+=("$file")
done
case $target_name in
  maptable|maptable_model)
    module_sources=("$source_dir/gauges/boost/maptable.cpp")
    extra+=(-msse2 -mfpmath=sse)   # the harness's model in plain float64
    headers+=("$source_dir/gauges/boost/maptable.h") ;;
  turvane_check)
    sources=("$source_dir"/turvane_check/{checker,chart,flight,reader,rows,run,table_file,text}.cpp "${cli_sources[@]}"
             "$source_dir/gauges/boost/maptable.cpp" "$source_dir/gauges/boost/pressure.cpp")
    extra+=(-DBOOSTGAUGE_IN_CHECKER)
    headers+=("$source_dir"/turvane_check/*.h "$source_dir"/gauges/boost/*.h) ;;
  panel_config)
    sources=("$source_dir/formats/panel_config.cpp" "$source_dir/formats/panel_lines.cpp" "$source_dir/formats/panel_writer.cpp" "$source_dir/formats/text_file.cpp" "${cli_sources[@]}")
    headers+=("$source_dir/formats/panel_config.h" "$source_dir/formats/panel_lines.h")
    seeds=panel_config dict=panel_config ;;
  bmp_file)
    sources=("$source_dir/formats/bmp_file.cpp" "$source_dir/host/image.cpp" "$source_dir/host/png_chunks.cpp" "${cli_sources[@]}")
    libs+=(-lz)   # image.cpp's PNG encoder
    headers+=("$source_dir/formats/bmp_file.h" "$source_dir/host/image.h")
    seeds=bmp dict=bmp ;;
  scene)
    sources=("$source_dir/host/scene.cpp" "${cli_sources[@]}")
    headers+=("$source_dir/host/scene.h")
    seeds=scene dict=scene ;;
esac

# The headers CMake generates (the version, the list of modules), from the
# native build's configuration.
generated=$source_dir/build/native/generated
[ -f "$generated/ostrel/modules.h" ] || (cd "$source_dir" && cmake --preset native >/dev/null)

target=$build_dir/${target_name}_fuzz
flags=(-m32 -std=c++20 -O1 -g -Wall -Wextra -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -I "$source_dir" -I "$generated")
stale=0
[ -x "$target" ] || stale=1
for f in "$harness" "${sources[@]}" "${module_sources[@]}" "${headers[@]}" "$generated"/ostrel/*.h; do
  [ "$f" -nt "$target" ] && stale=1
done
if [ "$stale" = 1 ]; then
  objects=()
  for f in "${module_sources[@]}"; do
    o=$build_dir/$target_name.$(basename "$f" .cpp).o
    clang++ "${flags[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}" -O2 -march=pentium -mno-sse -c "$f" -o "$o"
    objects+=("$o")
  done
  clang++ "${flags[@]}" "${extra[@]}" "$harness" "${sources[@]}" "${objects[@]}" "${libs[@]}" -o "$target.tmp"
  mv "$target.tmp" "$target"
fi

corpus=$build_dir/corpus-$target_name
if [ "$mode" = --runs ]; then rm -rf "$corpus"; fi
mkdir -p "$corpus" "$build_dir/artifacts"
cp "$source_dir/fuzz/corpus/$seeds"/* "$corpus"/
if [ "$target_name" = scene ]; then cp "$source_dir"/gauges/*/*.scene "$corpus"/; fi

# The targets that write each input as a file write it in memory, when they can.
if [[ $target_name =~ ^(turvane_check|scene)$ ]] && [ -d /dev/shm ]; then export TMPDIR=/dev/shm; fi

# Inputs a little longer than the 4095 characters the table reader looks at.
exec "$target" -max_len=4400 -timeout=10 -print_final_stats=1 \
  -dict="$source_dir/fuzz/$dict.dict" \
  -artifact_prefix="$build_dir/artifacts/$target_name-" "${limit[@]}" "$@" "$corpus"
