#!/usr/bin/env bash
# check_libflic.sh BUILD_DIR SAMPLE.flc
# libflic installed by cmake --install into a temporary prefix: an outside
# program built against it with pkg-config and with find_package(flic),
# both run on the sample; the installed soname and its symbolic links.
set -euo pipefail
build=$1
sample=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=temporary-prefix.sh
source "$here/temporary-prefix.sh"

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libflic.so.1' | head -n 1)")
[[ -n $libdir && -f $prefix/include/flic/flic.h ]] || fail "libflic or flic.h not installed"
[[ $(readlink "$libdir/libflic.so") == libflic.so.1 ]] || fail "libflic.so does not link the soname"
soname=$(objdump -p "$libdir/libflic.so.1" | awk '$1 == "SONAME" { print $2 }')
[[ $soname == libflic.so.1 ]] || fail "soname is '$soname'"

# pkg-config, from the installed flic.pc alone.
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$prefix/frames-pc" "$here/libflic-consumer/frames.c" \
  $(pkg-config --cflags --libs flic) -Wl,-rpath,"$libdir"
by_pkg_config=$("$prefix/frames-pc" "$sample")
echo "pkg-config: $by_pkg_config"

# find_package(flic), C and C++.
cmake -S "$here/libflic-consumer" -B "$prefix/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_RPATH="$libdir" >/dev/null
cmake --build "$prefix/consumer" >/dev/null
by_cmake=$("$prefix/consumer/frames" "$sample")
[[ $by_cmake == "$by_pkg_config" ]] || fail "find_package build says '$by_cmake'"
[[ $by_cmake == *" frames of "*", checksum "* ]] || fail "unexpected output '$by_cmake'"
cxx=$("$prefix/consumer/frames_cxx" "$sample")
[[ $cxx == "frame 1: 256 palette entries" ]] || fail "C++ program says '$cxx'"

# What flic says of the same file.
frames=$("$build/tools/flic" info --json "$sample" | sed 's/.*"frames":\([0-9]*\).*/\1/')
[[ $by_cmake == *", $frames frames of "* ]] || fail "flic counts $frames frames: '$by_cmake'"
echo "ok"
