#!/usr/bin/env bash
# Builds the browser player into build/web/out (index.html, flic.js,
# flic.wasm) with Debian's emscripten.
#   web/build.sh            prints the folder it built
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/web

# Emscripten keeps its system libraries in a cache it may want to add to.
# Debian's ships them built; a tree of links to it in the build folder
# lets emscripten write there without touching the system's copy.
export EM_CACHE="$PWD/$build/em-cache"
if [[ ! -e "$EM_CACHE/sysroot_install.stamp" ]]; then
  mkdir -p "$build"
  rm -rf "$EM_CACHE"
  cp -rs /usr/share/emscripten/cache "$EM_CACHE"
fi

# Quiet when all goes well; the whole log when not.
quietly() {
  local log
  log=$("$@" 2>&1) || { echo "$log" >&2; return 1; }
}
if [[ ! -f "$build/build.ninja" ]]; then
  quietly emcmake cmake -S web -B "$build" -G Ninja -Wno-dev
fi
quietly cmake --build "$build" -j4
echo "$PWD/$build/out"
