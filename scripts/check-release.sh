#!/usr/bin/env bash
# check-release.sh BUILD-DIR VERSION
# Packs the release archive from a Windows build (cmake/Package.cmake) and
# checks it as a panel builder meets it: its files those of its list
# (scripts/release-files), each named by the manual's table, the texts with
# CR LF line ends, the changelog's latest entry the pack's version, the
# tools static and stripped.  Then unpacks it, fresh each time, under a
# folder whose name holds a space and letters outside the ANSI code page,
# and runs the archive's tools from there under Wine: started from the
# simulator's folder and from their own, and unpacked once more one level
# too deep (tests/windows/any_folder.py); double-clicked and from cmd
# (tests/windows/double_click.py); and every command block of the released
# manual, typed as written (tests/windows/manual_commands.py).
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
pack="Ostrel gauge pack"
listing=$(cmake -E tar tf "$archive")

# The layout: gauges/ holds the modules and nothing else (so that unpacking
# never replaces a user's own gauges/turvane.cfg), and everything else is in
# the pack's one folder: the simulator's top folder gains two entries.
tops=$(sed 's|/.*||' <<<"$listing" | LC_ALL=C sort -u | tr '\n' '|')
[ "$tops" = "$pack|gauges|" ] || fail "the archive's top level is '$tops', not gauges and '$pack'"
in_gauges=$(grep "^gauges/" <<<"$listing" | LC_ALL=C sort | tr '\n' ' ')
wanted_gauges=$(for module in "${modules[@]}"; do echo "gauges/$module.gau"; done | LC_ALL=C sort | tr '\n' ' ')
[ "$in_gauges" = "$wanted_gauges" ] || fail "gauges/ holds '$in_gauges', not the modules alone"
# Every file of the archive's list (scripts/release-files) and nothing else;
# the previews, drawn only by scripts/build.sh, aside.
wanted=$("$scripts/release-files" "$build_dir" | LC_ALL=C sort)
held=$(grep -v '/$' <<<"$listing" | grep -v "^$pack/previews/" | LC_ALL=C sort)
[ "$held" = "$wanted" ] || fail "the archive's files are not its list: $(diff <(echo "$wanted") <(echo "$held") | grep '^[<>]' | head -5 | tr '\n' ' ')"

# The manual's table of the archive names every file, or the folder it is in.
HELD=$held python3 - "$scripts/../docs/manual.md" "$pack" <<'PY' || fail "the manual's archive table leaves out files"
import os, re, sys
manual, pack = open(sys.argv[1], encoding="utf-8").read(), sys.argv[2]
table = manual[manual.index("| Path |"):].split("\n\n")[0]
rows = [m.replace("\\", "/") for m in re.findall(r"^\| `([^`]+)` \|", table, re.M)]
left = [f for f in os.environ["HELD"].split("\n") if f and not any(
    (f.startswith("gauges/") and r == "gauges/") or
    (f.startswith(pack + "/") and (f[len(pack) + 1:] == r or (r.endswith("/") and f[len(pack) + 1:].startswith(r))))
    for r in rows)]
if left:
    sys.exit("not in the manual's table: " + ", ".join(left))
PY

# Unpacked where a Windows user might keep the simulator, in a folder of
# this check's own, which Windows programs under Wine reach through its Z:
# drive (the whole file system): the prefix every Windows run uses serves.
folder='Flight Sim 98 Ü Жук'
sim="$work/$folder"
mkdir -p "$sim"
(cd "$sim" && cmake -E tar xf "$archive")

# Every text file a user opens: CR LF on every line, plain ASCII, and no
# marker a merge left unresolved.  A text file is one holding no NUL byte.
seen=""
while IFS= read -r -d '' file; do
  name=${file#"$sim/"}
  if [ ! -s "$file" ]; then fail "$name is empty"; fi
  if LC_ALL=C grep -qaP '\x00' "$file"; then continue; fi
  seen+="|$name"
  if grep -q $'[^\r]$' "$file" || grep -q '^$' "$file" || [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" != '\r\n' ]; then
    fail "$name does not end every line with CR LF"
  fi
  LC_ALL=C grep -q $'[\x80-\xff]' "$file" && fail "$name is not plain ASCII"
  marker=$(grep -nE '^(<<<<<<<|>>>>>>>) ' "$file" | head -1 || true)
  [ -z "$marker" ] || fail "$name holds a merge's unresolved conflict, line ${marker%%:*}"
done < <(find "$sim" -type f -print0)
for file in "$pack/Ostrel gauge pack.txt" "$pack/turvane.cfg" "$pack/tools/scenes/boost.scene"; do
  [[ "$seen|" == *"|$file|"* ]] || fail "$file was not checked as a text file"
done

# The changelog as released: no section for changes to come, the first the
# archive's own version.
grep -qi 'unreleased' "$sim/$pack/CHANGELOG.txt" && fail "the changelog has an Unreleased section"
latest=$(grep -m1 -E '^## ' "$sim/$pack/CHANGELOG.txt" | grep -oE '^## \[[^]]*\]' || true)
[ "$latest" = "## [$version]" ] || fail "the changelog's first section is '$latest', not $version"
grep -qi "gauge pack $version" "$sim/$pack/Ostrel gauge pack.txt" || fail "the manual does not name version $version"
wide=$(tr -d '\r' <"$sim/$pack/Ostrel gauge pack.txt" | awk 'length > 78 { print NR": "$0 }' | head -3)
[ -z "$wide" ] || fail "the manual has lines wider than 78 columns: $wide"
# It names only files the archive holds: no sources, no Markdown.
names=$(grep -noE '(docs|tests|host)/[A-Za-z_./]+|[A-Za-z_]+\.md\b' "$sim/$pack/Ostrel gauge pack.txt" | head -3 || true)
[ -z "$names" ] || fail "the manual names files of the sources: $names"

# The sample panel's background: a Windows bitmap of the size the sample
# gives, which its gauge lines fit (tests/manual_test.cpp places them).
python3 - "$sim/$pack/panel.bmp" "$sim/$pack/panel.cfg.sample" <<'PY' || fail "panel.bmp does not fit panel.cfg.sample"
import re, struct, sys
bmp = open(sys.argv[1], "rb").read()
sample = open(sys.argv[2], encoding="ascii").read()
assert bmp[:2] == b"BM" and struct.unpack_from("<I", bmp, 2)[0] == len(bmp), "not a BMP file"
width, height = struct.unpack_from("<ii", bmp, 18)
bits, compression = struct.unpack_from("<HI", bmp, 28)
assert bits in (8, 24) and compression == 0, f"{bits} bits a pixel, compression {compression}"
size = re.search(r"is (\d+) x (\d+) pixels", sample)
assert size and (width, abs(height)) == (int(size[1]), int(size[2])), f"{width} x {height}"
assert re.search(r"^file=panel\.bmp\r?$", sample, re.M), "the sample names another file"
PY

for tool in "$sim/$pack"/tools/*.exe; do
  dlls=$(i686-w64-mingw32-objdump -p "$tool" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
  for dll in $dlls; do
    case "$dll" in libgcc* | libstdc* | libwinpthread* | *mingw*) fail "$(basename "$tool") needs $dll" ;; esac
  done
  if i686-w64-mingw32-objdump -h "$tool" | grep -q '\.debug' ||
     i686-w64-mingw32-objdump -t "$tool" | grep -q '^\[ *[0-9]'; then
    fail "$(basename "$tool") is not stripped"
  fi
done

# What each file needs of Windows: the tools' headers and the manual state
# the version their imports need; the modules import what the manual lists.
python3 "$scripts/../tests/windows/imports.py" "$scripts/../docs/manual.md" "$sim/gauges" "$sim/$pack/tools" \
  "$scripts/../tests/windows/first_exported.txt" >"$work/imports.log" 2>&1 || fail "$(cat "$work/imports.log")"

# The tools of the archive run from the unpacked folder, started both ways,
# under Wine (tests/windows/any_folder.py).
# Unpacked once more as Explorer's "Extract all" proposes, into a folder
# named like the archive inside the simulator's.
nested="$sim/ostrel-gauges-$version"
mkdir -p "$nested"
(cd "$nested" && cmake -E tar xf "$archive")
python3 "$scripts/../tests/windows/any_folder.py" "$sim" "$scripts/wine-run" "$build_dir/modules.txt" "$nested" \
  >"$work/any-folder.log" 2>&1 \
  || fail "$(cat "$work/any-folder.log")"
rm -rf "$nested"
# Double-clicked, a tool's window stays until Enter; from cmd it never waits
# (tests/windows/double_click.py).
tools="$sim/$pack/tools"
for run in "usage: gaugeview|gaugeview.exe" "table file|turvane-check.exe"; do
  python3 "$scripts/../tests/windows/double_click.py" "$scripts/wine-run" "${run%%|*}" "$tools/${run#*|}" \
    >"$work/double-click.log" 2>&1 || fail "$(cat "$work/double-click.log")"
done
# Every command block of the released manual, typed as written in the
# simulator's folder of a fresh unpack (tests/windows/manual_commands.py).
typed="$work/Jeux/Simulateur de vol 98 – Édition Ω"
mkdir -p "$typed"
(cd "$typed" && cmake -E tar xf "$archive")
python3 "$scripts/../tests/windows/manual_commands.py" "$typed" "$scripts/wine-run" >"$work/manual.log" 2>&1 \
  || fail "$(cat "$work/manual.log")"
rm -rf "$work"
echo "release archive $(basename "$archive"): complete; ${#modules[@]} modules, the tools find them under \"$folder\""
