#!/usr/bin/env bash
# The WIC codec (flicwic.dll) under wine, 32-bit and 64-bit, each in a
# fresh wine prefix of its own:
# - the contract test loads the DLL and calls DllGetClassObject directly;
# - regsvr32 registers it, and the registry holds the codec's keys;
# - wic_factory_check decodes the generated samples and the corpus through
#   the imaging factory alone (the codec found by its patterns) and
#   compares frame counts, pixels through the palette and through WIC's
#   32bppBGRA converter, and the thumbnail with the native flic's output;
#   a file that is not FLIC is not taken;
# - regsvr32 /u removes the keys, and the factory finds the codec no more;
# - (64-bit prefix) the release folder's install.cmd and uninstall.cmd.
# Every frame the codec serves is compared (about 1.7 GB of flic's RGB for
# the corpus, in a temporary folder).
#
# Skipped, with a message, when wine is missing or cannot run programs.
# FLIC_WIC_KEEP=1 keeps the work folder (flic's output, the logs).
#   scripts/test-wic.sh
#   FLIC_CORPUS_DIR=/path scripts/test-wic.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${FLIC_JOBS:-4}"
max_pixels=$((64 * 1024 * 1024))  # the codec's bound (wic/FlicFrames.h)

say() { printf 'test-wic: %s\n' "$*"; }
die() {
  printf 'test-wic: FAILED: %s\n' "$*" >&2
  exit 1
}
skip() {
  say "SKIPPED: $*"
  exit 0
}
have() { command -v "$1" >/dev/null 2>&1; }

for tool in wine wineserver wineboot; do
  have "$tool" || skip "$tool is not installed (scripts/setup.sh test installs wine)"
done
for tool in cmake ninja i686-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++-win32; do
  have "$tool" || die "$tool is not installed (scripts/setup.sh test installs it)"
done

# --- builds -------------------------------------------------------------------
say "building the native flic (preset default) and the codec (presets windows, windows64)"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target flic dovezuzada70 flic_make_samples >/dev/null
for preset in windows windows64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target flicwic flicwic_release wic_factory_check wic_contract_test \
    >/dev/null
done
flic="$root/build/default/tools/flic"
release="$root/build/flicwic-release"
for file in x86/flicwic.dll x64/flicwic.dll install.cmd uninstall.cmd README.txt; do
  [ -f "$release/$file" ] || die "the release folder has no $file"
done
say "flicwic.dll: $(stat -c %s "$release/x86/flicwic.dll") bytes (x86), $(stat -c %s "$release/x64/flicwic.dll") bytes (x64)"
# Each DLL exports the four entry points of an in-process server by name
# and needs only Windows' own DLLs (the runtimes are linked in).
for arch in x86:i686 x64:x86_64; do
  table="$("${arch#*:}-w64-mingw32-objdump" -p "$release/${arch%%:*}/flicwic.dll")"
  exports="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | grep -o 'Dll[A-Za-z]*' | sort | tr '\n' ' ')"
  [ "$exports" = "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " ] ||
    die "${arch%%:*}: flicwic.dll exports '$exports'"
  imports="$(sed -n 's/^\tDLL Name: //p' <<<"$table" | sort | tr '\n' ' ')"
  [ "$imports" = "ADVAPI32.dll KERNEL32.dll msvcrt.dll ole32.dll " ] ||
    die "${arch%%:*}: flicwic.dll imports $imports"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/flic-wic.XXXXXX")"
server_dirs=()
cleanup() {
  local prefix dir
  for prefix in "$work"/prefix-*; do
    [ -d "$prefix" ] || continue
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1 || true
  done
  # wineserver keeps its socket in <tmp>/wine-XXXXXX/server-<device>-<inode>
  # of the prefix; that folder is this run's alone and goes too.
  local name
  for name in "${server_dirs[@]}"; do
    for dir in "${TMPDIR:-/tmp}"/wine-*/"$name" /tmp/wine-*/"$name"; do
      [ -d "$dir" ] || continue
      rm -rf "$dir"
      rmdir "$(dirname "$dir")" 2>/dev/null || true
    done
  done
  if [ -n "${FLIC_WIC_KEEP:-}" ]; then say "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# --- what flic says of every file ----------------------------------------------
corpus="${FLIC_CORPUS_DIR:-$root/../shared/corpus/real}"
"$root/build/default/tests/e2e/flic_make_samples" "$work/samples" >/dev/null
files=("$work"/samples/*)
if [ -d "$corpus" ]; then
  mapfile -t -O "${#files[@]}" files < <(find "$corpus" -type f ! -name MANIFEST.tsv ! -name README.txt | sort)
  say "corpus: $corpus"
else
  say "corpus: no folder at '$corpus': only the generated samples (set FLIC_CORPUS_DIR)"
fi
manifest="$work/manifest.tsv"
listed=$SECONDS
: >"$manifest"
mkdir -p "$work/expected"
field() { sed -n "s/.*\"$1\":\\([^,}]*\\).*/\\1/p" <<<"$2"; }
index=0
for file in "${files[@]}"; do
  index=$((index + 1))
  status=0
  check="$("$flic" check --json --max-total-pixels none "$file" 2>/dev/null)" || status=$?
  info="$("$flic" info --json "$file" 2>/dev/null)" || true
  problem="$(field problem "$check" | tr -d '"')"
  width="$(field width "$info")"
  height="$(field height "$info")"
  if [ "$status" -eq 1 ] || [ -z "$check" ] || [ -z "$width" ] || [ "${width:-0}" -eq 0 ] ||
    [ "${height:-0}" -eq 0 ]; then
    printf '%s\t-\t0\t0\t0\tunreadable\t-\t0\t0\n' "$file" >>"$manifest"
    continue
  fi
  frames="$(field frames "$check")"
  if [ $((width * height)) -gt "$max_pixels" ]; then
    printf '%s\t-\t%s\t0\t0\ttoo_large\t-\t%s\t%s\n' "$file" "$frames" "$width" "$height" >>"$manifest"
    continue
  fi
  # flic check plays every frame and round to frame 1 again; the codec
  # serves the frames once, as flic convert writes them. A problem check
  # finds at frame 1 lies in frame 1 itself when convert cannot write
  # frame 1 whole, and otherwise on the way round (nothing the codec meets).
  # A frame 1 the file cuts short is the stop: convert writes it as far as
  # the file goes (and answers 3), and the codec serves it alone. A file
  # shorter than its header or a ring frame cut short leaves every frame
  # whole (check names no frame then).
  at="$(field frame "$check")"
  expected="$work/expected/$index.rgb"
  if [ "$problem" = null ] || [ "$at" = null ]; then
    problem=none
    whole=$frames
  else
    whole=$((at - 1))
    if [ "$whole" -eq 0 ]; then
      converted=0
      "$flic" convert -y --max-total-pixels none --frames 1 "$file" "$expected" >/dev/null 2>&1 ||
        converted=$?
      if [ "$converted" -eq 0 ]; then
        problem=none
        whole=$frames
      elif [ "$problem" = ends_inside ] && [ -f "$expected" ] &&
        [ "$(stat -c %s "$expected")" -eq $((width * height * 3)) ]; then
        whole=1
      fi
    fi
  fi
  compared=$whole
  if [ "$compared" -gt 0 ]; then
    "$flic" convert -y --max-total-pixels none --frames "$compared" "$file" "$expected" >/dev/null 2>&1 || true
  fi
  stamp=-
  if [ "$(field stamp "$info")" != null ]; then
    stamp="$work/expected/$index.stamp.rgb"
    "$flic" convert -y --max-total-pixels none --stamp --frames 1 "$file" "$stamp" >/dev/null 2>&1 || stamp=-
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$file" "$expected" "$frames" "$whole" "$compared" \
    "$problem" "$stamp" "$width" "$height" >>"$manifest"
done
say "${#files[@]} files, $(du -sh "$work/expected" | cut -f1) of flic's RGB to compare ($((SECONDS - listed)) s)"

# --- one architecture in a fresh prefix ----------------------------------------
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# key_present VIEW KEY: whether the key exists in the registry's 32-bit or
# 64-bit view (VIEW 32 or 64).
key_present() { wine reg query "$2" "/reg:$1" >/dev/null 2>&1; }

clsid='{7954E339-8BB8-4253-B9C1-CD6D2147F47C}'
codec_keys=(
  "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32"
  "HKLM\\Software\\Classes\\CLSID\\$clsid\\Patterns\\1"
  "HKLM\\Software\\Classes\\CLSID\\{7ED96837-96F0-4812-B211-F13C24117ED3}\\Instance\\$clsid"
  "HKLM\\Software\\Classes\\.fli\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}"
  "HKLM\\Software\\Classes\\SystemFileAssociations\\.flc\\ShellEx\\ContextMenuHandlers\\ShellImagePreview"
)
keys_state() { # VIEW present|absent WHEN
  local key
  for key in "${codec_keys[@]}"; do
    if key_present "$1" "$key"; then
      [ "$2" = present ] || die "$3: $key is still there"
    else
      [ "$2" = absent ] || die "$3: no $key"
    fi
  done
}

run_arch() { # ARCH BUILD_DIR SYSTEM_DIR VIEW
  local arch=$1 build=$2 system=$3 reg=$4 started=$SECONDS
  local dll="$release/$arch/flicwic.dll"
  local regsvr="C:\\windows\\$system\\regsvr32.exe"
  WINEPREFIX="$(mktemp -d "$work/prefix-$arch.XXXXXX")"
  export WINEPREFIX WINEDEBUG=-all
  server_dirs+=("$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))")
  # wine's background services inherit the output of whatever started
  # them: a file, so that no pipe stays open behind them.
  local log="$WINEPREFIX.log"
  wineserver -p >"$log" 2>&1 || skip "wineserver -p failed: $(tail -5 "$log")"
  if ! timeout 600 wineboot -i >>"$log" 2>&1; then
    skip "wineboot -i failed, wine cannot run here: $(tail -5 "$log")"
  fi
  say "$arch: prefix made in $((SECONDS - started)) s"
  # Without arguments the check prints its usage and answers 2.
  local usage=0
  timeout 120 wine "$build/tests/wic/wic_factory_check.exe" >/dev/null 2>&1 || usage=$?
  [ "$usage" -eq 2 ] || skip "wine cannot run a $arch Windows program here (exit $usage)"

  timeout 300 wine "$build/tests/wic/wic_contract_test.exe" "$(winpath "$dll")" \
    "$root/tests/data/regressions" || die "$arch: the contract test failed"

  wine "$regsvr" /s "$(winpath "$dll")" || die "$arch: regsvr32 failed"
  keys_state "$reg" present "$arch: after regsvr32"
  local value
  for value in SupportAnimation SupportMultiframe; do
    wine reg query "HKLM\\Software\\Classes\\CLSID\\$clsid" /v "$value" "/reg:$reg" 2>/dev/null |
      grep -q "REG_DWORD *0x1" || die "$arch: $value is not 1"
  done
  local decode_started=$SECONDS
  timeout 900 wine "$build/tests/wic/wic_factory_check.exe" "$manifest" >"$work/$arch.out" 2>&1 ||
    {
      grep -v '^ok ' "$work/$arch.out" | tail -40
      die "$arch: decoding through the factory failed"
    }
  say "$arch: $(tail -1 "$work/$arch.out") ($((SECONDS - decode_started)) s with wine's start)"

  wine "$regsvr" /s /u "$(winpath "$dll")" || die "$arch: regsvr32 /u failed"
  keys_state "$reg" absent "$arch: after regsvr32 /u"
  wine "$build/tests/wic/wic_factory_check.exe" --absent "$work/samples/anim.flc" ||
    die "$arch: the factory still decodes FLIC after regsvr32 /u"

  if [ "$arch" = x64 ]; then
    wine cmd /c "$(winpath "$release/install.cmd")" >/dev/null || die "install.cmd failed"
    keys_state "$reg" present "after install.cmd"
    keys_state 32 present "after install.cmd (32-bit view)"
    wine cmd /c "$(winpath "$release/uninstall.cmd")" >/dev/null || die "uninstall.cmd failed"
    keys_state "$reg" absent "after uninstall.cmd"
    keys_state 32 absent "after uninstall.cmd (32-bit view)"
  fi
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  say "$arch: all passed in $((SECONDS - started)) s"
}

unset DISPLAY WAYLAND_DISPLAY
say "$(wine --version 2>/dev/null || echo 'wine --version failed')"
run_arch x86 "$root/build/windows" syswow64 32
run_arch x64 "$root/build/windows64" system32 64
say "all WIC tests passed"
