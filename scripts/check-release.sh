#!/usr/bin/env bash
# check-release.sh BUILD-DIR VERSION
# Packs the release archive from a Windows build (cmake/Package.cmake) and
# checks it as a panel builder meets it: every file in its place, the texts
# with CR LF line ends, the changelog's latest entry the pack's version, the
# tools static and stripped.  Then unpacks it, fresh each time, under a
# folder whose name holds spaces and letters beyond ASCII, and loads every
# module from there with the archive's own gaugeview.exe (the real loader),
# run under Wine from that folder as the simulator runs: the boost gauge
# must find gauges\turvane.cfg and write gauges\turvane.dat beside it.
set -euo pipefail
build_dir=$(cd "$1" && pwd) version=$2
scripts=$(cd "$(dirname "$0")" && pwd)
work="$build_dir/release-check"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "check-release: $*" >&2; exit 1; }

export SOURCE_DATE_EPOCH=315532800
(cd "$build_dir" && cpack -G ZIP -B "$work/package" >/dev/null)
archive="$work/package/ostrel-gauges-$version.zip"
[ -f "$archive" ] || fail "cpack made no $archive"

# The pack's modules in load order (cmake/Gauges.cmake writes the list).
mapfile -t modules <"$build_dir/modules.txt"
texts=("Ostrel gauge pack.txt" panel.cfg.sample LICENSE.txt CHANGELOG.txt)
listing=$(cmake -E tar tf "$archive")
wanted=(gauges/turvane.cfg "${texts[@]}" tools/gaugeview.exe tools/turvane-check.exe tools/gaugebench.exe
        tools/scenes/turvane.cfg)
for module in "${modules[@]}"; do wanted+=("gauges/$module.gau"); done
for scene in "$scripts"/../gauges/*/*.scene; do wanted+=("tools/scenes/$(basename "$scene")"); done
for file in "${wanted[@]}"; do
  grep -qxF "$file" <<<"$listing" || fail "the archive lacks $file"
done

# Unpacked where a Windows user might keep the simulator, in a folder of
# this check's own, which Windows programs under Wine reach through its Z:
# drive (the whole file system): the prefix every Windows run uses serves.
folder='Sim Panels Ünïcödé'
sim="$work/$folder"
mkdir -p "$sim"
(cd "$sim" && cmake -E tar xf "$archive")

for text in "${texts[@]}"; do
  file="$sim/$text"
  [ -s "$file" ] || fail "$text is empty"
  if grep -q $'[^\r]$' "$file" || grep -q '^$' "$file" || [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" != '\r\n' ]; then
    fail "$text does not end every line with CR LF"
  fi
  LC_ALL=C grep -q $'[\x80-\xff]' "$file" && fail "$text is not plain ASCII"
done
latest=$(grep -m1 -oE '^## \[[0-9]+\.[0-9]+\.[0-9]+\]' "$sim/CHANGELOG.txt" || true)
[ "$latest" = "## [$version]" ] || fail "the changelog's latest entry is '$latest', not $version"
grep -qi "gauge pack $version" "$sim/Ostrel gauge pack.txt" || fail "the manual does not name version $version"

for tool in "$sim"/tools/*.exe; do
  dlls=$(i686-w64-mingw32-objdump -p "$tool" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
  for dll in $dlls; do
    case "$dll" in libgcc* | libstdc* | libwinpthread* | *mingw*) fail "$(basename "$tool") needs $dll" ;; esac
  done
  if i686-w64-mingw32-objdump -h "$tool" | grep -q '\.debug' ||
     i686-w64-mingw32-objdump -t "$tool" | grep -q '^\[ *[0-9]'; then
    fail "$(basename "$tool") is not stripped"
  fi
done

# Every module, loaded and run from the unpacked folder by the archive's
# gaugeview.  Wine maps file names through the locale: a UTF-8 one keeps the
# folder's letters, which programs then see in the Windows code page.
windows="Z:${sim//\//\\}"
{
  for module in "${modules[@]}"; do
    printf 'module %s\nstart\nframes 2\n' "$module"
  done
  printf 'shot loaded\n'
} >"$sim/release-check.scene"
rm -f "$sim/gauges/turvane.dat"
mkdir -p "$sim/shots"
(cd "$sim" && LC_ALL=C.UTF-8 "$scripts/wine-run" "$windows\\tools\\gaugeview.exe" \
   --modules "$windows\\gauges" -o "$windows\\shots" "$windows\\release-check.scene" >/dev/null) \
  || fail "gaugeview could not load the modules from $windows"
[ -s "$sim/shots/release-check.png" ] || fail "gaugeview drew nothing"
head -1 "$sim/gauges/turvane.dat" 2>/dev/null | grep -q 'Altitude and MAP values loaded' \
  || fail "the boost gauge wrote no report into $windows\\gauges"
rm -rf "$work"
echo "release archive $(basename "$archive"): complete; ${#modules[@]} modules load from \"$windows\""
