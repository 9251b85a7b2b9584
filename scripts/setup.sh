#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
#   scripts/setup.sh demo   what ./demo.sh needs (build tools, libpng, giflib)
#   scripts/setup.sh test   everything ./test.sh needs (adds the test peers,
#                           sanitizer and fuzzer runtimes, the Windows cross
#                           compilers (32- and 64-bit) and wine)
set -euo pipefail

# What every build of the tools needs: the encoders' libraries, option
# parsing and JSON, the desktop loader's gdk-pixbuf and the browser build.
want=(cmake ninja-build g++ pkg-config libpng-dev libgif-dev libwebp-dev libdeflate-dev libimagequant-dev
      libcli11-dev nlohmann-json3-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
      libgdk-pixbuf-2.0-dev emscripten)
if [[ "${1:-demo}" == test ]]; then
  want+=(clang libclang-rt-14-dev lld wasi-libc googletest libgtest-dev libgmock-dev
         libbenchmark-dev ffmpeg time help2man man-db bash-completion
         g++-mingw-w64-i686-win32 gcc-mingw-w64-i686-win32 binutils-mingw-w64-i686 wine wine32:i386
         g++-mingw-w64-x86-64-win32 gcc-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 wine64
         eog xvfb x11-apps xdotool imagemagick dbus-x11 chromium curl libgdk-pixbuf2.0-bin
         libsdl2-dev libtsan2 pybind11-dev python3-pybind11 python3-numpy python3-pil
         python3-pytest python3-setuptools python3-pip python3-dev)
  # prlimit(1) and script(1): the output tests' file size limits and terminals.
  want+=(util-linux bsdutils)
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

missing=()
for pkg in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
for pkg in "${missing[@]}"; do
  if [[ "$pkg" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
done
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
