#!/usr/bin/env bash
# Builds the 32-bit Windows module (preset `windows`) and runs its tests
# under wine: the DLL's export and import tables, the plain-C host program
# that calls every export and table place as the host does, and the
# comparison of its digests with the native module's.
#
# Installs what is missing (as root, or through sudo), makes a throw-away
# wine prefix and removes it afterwards. Fails, never passes, when wine
# cannot run Windows programs here.
#
#   scripts/test-windows.sh            # from anywhere inside the checkout
#   FLIC_CORPUS_DIR=/path scripts/test-windows.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${FLIC_JOBS:-8}"

say() { printf 'test-windows: %s\n' "$*"; }
die() {
  printf 'test-windows: FAILED: %s\n' "$*" >&2
  exit 1
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    die "need root or sudo to run: $*"
  fi
}

# --- tools -----------------------------------------------------------------
missing=()
have() { command -v "$1" >/dev/null 2>&1; }
have i686-w64-mingw32-gcc-win32 || missing+=(gcc-mingw-w64-i686-win32)
have i686-w64-mingw32-g++-win32 || missing+=(g++-mingw-w64-i686-win32)
{ have i686-w64-mingw32-windres && have i686-w64-mingw32-objdump; } ||
  missing+=(binutils-mingw-w64-i686)
have wine || missing+=(wine)
dpkg-query -W -f='${Status}\n' wine32:i386 2>/dev/null | grep -q '^install ok installed$' ||
  missing+=(wine32:i386)
if [ ${#missing[@]} -ne 0 ]; then
  say "installing ${missing[*]}"
  have apt-get || die "missing ${missing[*]} and no apt-get to install them"
  dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y \
    g++-mingw-w64-i686-win32 gcc-mingw-w64-i686-win32 binutils-mingw-w64-i686 wine wine32:i386
fi
for tool in cmake ninja cc i686-w64-mingw32-g++-win32 wine wineserver wineboot; do
  have "$tool" || die "$tool is not installed"
done

# --- the native module the DLL is compared with -------------------------------
native_dir="$root/build/windows-native"
say "building the native module in $native_dir"
cmake -S "$root" -B "$native_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DFLIC_BUILD_TESTS=OFF -DFLIC_BUILD_TOOLS=OFF >/dev/null
cmake --build "$native_dir" --target dovezuzada70 --parallel "$jobs"
native_module="$native_dir/module/dovezuzada70.so"
[ -f "$native_module" ] || die "no native module at $native_module"

# --- the Windows build ------------------------------------------------------
say "configuring and building preset windows"
corpus_arg=()
[ -n "${FLIC_CORPUS_DIR:-}" ] && corpus_arg=(-DFLIC_CORPUS_DIR="$FLIC_CORPUS_DIR")
cmake --preset windows -DFLIC_NATIVE_MODULE="$native_module" "${corpus_arg[@]}"
cmake --build --preset windows --parallel "$jobs"
dll="$root/build/windows/module/dovezuzada70.dll"
host="$root/build/windows/tests/windows/vorn_host.exe"
[ -f "$dll" ] || die "the build made no $dll"
[ -f "$host" ] || die "the build made no $host (is tests/windows added in the cross build?)"
say "$(basename "$dll"): $(stat -c %s "$dll") bytes"
corpus="$(sed -n 's/^FLIC_CORPUS_DIR:[A-Z]*=//p' "$root/build/windows/CMakeCache.txt")"
if [ -d "$corpus" ]; then
  say "corpus: $corpus ($(find "$corpus" -type f | wc -l) files)"
else
  say "corpus: no folder at '$corpus': only the generated files are compared (set FLIC_CORPUS_DIR)"
fi

# --- a fresh wine prefix ------------------------------------------------------
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/flic-wine.XXXXXX")"
export WINEPREFIX WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
wine_log="$WINEPREFIX.log"
# wineserver keeps its socket in <tmp>/wine-XXXXXX/server-<device>-<inode>
# of the prefix; that folder is this run's alone and goes too.
server_dir="$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" "$wine_log"
  local dir
  for dir in "${TMPDIR:-/tmp}"/wine-*/"$server_dir" /tmp/wine-*/"$server_dir"; do
    [ -d "$dir" ] || continue
    rm -rf "$dir"
    rmdir "$(dirname "$dir")" 2>/dev/null || true
  done
}
trap cleanup EXIT

say "$(wine --version 2>/dev/null || echo 'wine --version failed'), prefix $WINEPREFIX"
# The server first and for the whole run, then the prefix. wine's background
# services inherit the output of whatever started them: give them a file, so
# that no pipe (of CTest, of a CI log) stays open behind them.
wineserver -p >"$wine_log" 2>&1 || die "wineserver -p failed: $(tail -5 "$wine_log")"
if ! timeout 600 wineboot -i >>"$wine_log" 2>&1; then
  die "wineboot -i failed, wine cannot run here: $(tail -20 "$wine_log")"
fi

# Can wine run a Windows program at all? The host program without arguments
# prints its usage and answers 2.
set +e
usage="$(timeout 120 wine "$host" 2>&1)"
rc=$?
set -e
if [ "$rc" -ne 2 ] || ! grep -q 'usage:' <<<"$usage"; then
  die "wine cannot run the Windows host program (exit $rc): $usage $(tail -20 "$wine_log")"
fi

# --- the tests ----------------------------------------------------------------
say "running the windows tests"
ctest --preset windows --no-tests=error --output-on-failure ||
  die "the windows tests failed (see above)"
say "all windows tests passed"
