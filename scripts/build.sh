#!/usr/bin/env bash
# Builds the gauge pack: the .gau modules (and the sample boost table file)
# into dist/, and preview pictures of every gauge into dist/preview/, drawn by
# the stand-in host from the real modules under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
rm -rf dist
cmake --install build/windows --prefix dist >/dev/null

mkdir -p dist/preview
export WINEPREFIX="$PWD/build/windows/wineprefix"
mapfile -t scenes < <(find gauges -name '*.scene' | sort)
scripts/wine-run build/windows/gaugeview/gaugeview.exe --modules dist -o dist/preview "${scenes[@]}"
echo "gauge pack in dist/, previews in dist/preview/"
