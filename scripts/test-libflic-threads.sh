#!/usr/bin/env bash
# libflic under ThreadSanitizer: the library alone (no tools, no tests) in
# build/tsan, and the C program that runs two decoders in two threads
# against it, on the example file and a corpus file (when present).
#   FLIC_CORPUS_DIR   the real-file corpus (default ../shared/corpus/real)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/tsan
corpus=${FLIC_CORPUS_DIR:-$root/../shared/corpus/real}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFLIC_BUILD_TESTS=OFF -DFLIC_BUILD_TOOLS=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" -j4 --target flic_shared >/dev/null
cc -std=c99 -O1 -g -fsanitize=thread -Wall -Wextra -Werror -I include \
  tests/libflic/thread_check.c -o "$build/flic_thread_check" \
  -L "$build/libflic" -Wl,-rpath,"$build/libflic" -lflic -lpthread

second=$corpus/pillow/a.fli
[[ -f $second ]] || second=$root/examples/bouncing.flc
TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
  "$build/flic_thread_check" "$root/examples/bouncing.flc" "$second"
