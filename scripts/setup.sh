#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12, as root.
# Safe to run again: it installs only what is missing, and prints nothing
# when everything is there.  The package manager's output goes to
# build/setup.log; its path is printed when the installation fails.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build make
  ccache                              # per-user compiler cache: a fresh clone compiles little
  g++ g++-multilib                    # native 32-bit build, sanitizers included
  g++-mingw-w64-i686 binutils-mingw-w64-i686   # the real .gau modules
  wine wine32:i386                    # runs the Windows build's tests and tools
  googletest                          # compiled from source by both builds
  python3 python3-pil                 # the artwork program; decoding gaugeview's animations
  pngcheck                            # checks the chunks and CRCs of gaugeview's pictures
  valgrind libc6-dbg:i386             # memcheck of the 32-bit native tests
  clang libclang-rt-14-dev            # fuzz/run*.sh: libFuzzer, i386 sanitizer runtimes
  libboost1.81-dev                    # gaugebench: Beast (HTTP, WebSocket), Asio, JSON, header only
  zlib1g-dev:i386 libz-mingw-w64-dev  # the host's PNG pictures and the bench's frames, both builds
  chromium                            # gaugebench's browser test (Playwright drives it)
)
# Node and npm for the gauge bench's page scripts and its browser test; an
# existing Node (with its own npm) is used as it is.  The browser test runs
# on a newer Node.js than Debian 12's when the system's is too old for it
# (scripts/node-dir).
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
need_i386=0
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
    [[ $p == *:i386 ]] && need_i386=1
  fi
done
# The gauge bench's npm packages, pinned by its lockfile (no browser
# download: the test uses the system Chromium), and a Node.js its browser
# test can run on.
npm_step() {
  local dir
  dir="$PWD/gaugebench"
  if [ ! -f "$dir/node_modules/.package-lock.json" ] ||
     [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  fi
  scripts/node-dir --install >/dev/null
}
# Runs when the script ends well, whichever way it ends.
trap 'status=$?; if [ $status -eq 0 ]; then npm_step || status=1; fi; exit $status' EXIT

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: the build and tests need these packages: ${missing[*]}; run scripts/setup.sh as root to install them" >&2
  exit 1
fi

echo "setup: installing what the build and tests need: ${missing[*]}"
mkdir -p build
log="$PWD/build/setup.log"
: >"$log"
fail() {
  echo "setup: $1 failed; the package manager's output is in $log" >&2
  exit 1
}
if [ "$need_i386" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386 >>"$log" 2>&1 || fail "adding the i386 architecture"
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update >>"$log" 2>&1 || fail "apt-get update"
apt-get install -y --no-install-recommends "${missing[@]}" >>"$log" 2>&1 || fail "installing the packages"
