#!/usr/bin/env bash
# Builds the gauge pack and its release: the Windows build, preview pictures
# of every gauge (drawn by the stand-in host from the real modules under
# Wine), and the release archive dist/ostrel-gauges-<version>.zip
# (cmake/Package.cmake), unpacked beside it in dist/; the table checker for
# this machine, dist/turvane-check, beside the archive's .exe; and the native
# gauge bench with the native modules it runs, in build/native/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
cmake --preset windows >/dev/null
cmake --build --preset windows-pack -j "$jobs"   # the pack, not the tests

# The release archive: time stamps from the last commit, unless the caller
# gives SOURCE_DATE_EPOCH, so two builds of one commit give the same bytes.
cmake --build --preset windows --target previews >/dev/null
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}"
rm -rf build/windows/package dist
(cd build/windows && cpack -G ZIP >/dev/null)
mkdir -p dist
cp build/windows/package/ostrel-gauges-*.zip dist/
archive=$(echo dist/ostrel-gauges-*.zip)
(cd dist && cmake -E tar xf "$(basename "$archive")")
# Every file of the archive's list (scripts/release-files), the previews too.
while IFS= read -r file; do
  [ -f "dist/$file" ] || { echo "build.sh: $archive lacks $file" >&2; exit 1; }
done < <(scripts/release-files build/windows --previews)

# The table checker also for this machine, optimised and stripped.
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j "$jobs" --target turvane-check
install -m 755 -s build/native-release/turvane_check/turvane-check dist/
# The native gauge bench as well (build/native/gaugebench/gaugebench).
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs" --target gaugebench
echo "release in $archive, unpacked in dist/"
