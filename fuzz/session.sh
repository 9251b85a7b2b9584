# Shared by scripts/fuzz-short.sh and scripts/fuzz-long.sh (sourced, not run).
#
# FLIC_CORPUS_DIR  real FLIC files, read in place as extra seeds of the
#                  whole-module harness (default: ../shared/corpus/real
#                  beside the checkout; skipped when absent)

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/fuzz
harnesses=(module colour whole_image delta stamp encode repair_scan pixbuf)
corpus_dir=${FLIC_CORPUS_DIR:-$root/../shared/corpus/real}
regressions=$root/tests/data/regressions

# Per harness: the largest input libFuzzer makes, and its limits. A stamp
# chunk may ask for 65535 x 65535 bytes; the heap lends that lazily, but
# AddressSanitizer poisons the shadow of every such block when it is freed,
# which takes seconds. So blocks above 256 MiB are refused, as a 32-bit
# host's heap refuses them, and the reader's answer to a failed allocation is
# fuzzed along the way.
max_len() { [[ $1 == module || $1 == repair_scan || $1 == pixbuf ]] && echo 65536 || echo 16384; }
fuzz_options=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 -report_slow_units=3
              -dict="$root/fuzz/flic.dict" -print_final_stats=1)
export ASAN_OPTIONS="max_allocation_size_mb=256:allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

build_fuzz() {
  local log
  log=$(mktemp)
  if ! (cd "$root" && cmake --preset fuzz && cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-8}") \
    >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# make_seeds DIR: generated seeds in DIR/<harness>.
make_seeds() {
  rm -rf "$1"
  "$build/fuzz/flic_fuzz_seeds" "$1" >/dev/null
}

# seed_dirs DIR HARNESS: the seed folders of a harness (the loader's
# harness takes whole files, as the module's does).
seed_dirs() {
  if [[ $2 == pixbuf ]]; then echo "$1/module"; else echo "$1/$2"; fi
  if [[ ($2 == module || $2 == repair_scan || $2 == pixbuf) && -d $corpus_dir ]]; then echo "$corpus_dir"; fi
}

# replay_regressions LOG: every kept input once through the whole-module
# harness, one run each; a crash, a failed check or a hang (5 s) fails. The
# log names each input with its time or its failure.
replay_regressions() {
  local failed=0 f
  : >"$1"
  for f in "$regressions"/*; do
    [[ -f $f && $(basename "$f") != README.md ]] || continue
    if "$build/fuzz/flic_fuzz_module" -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
      "$f" >>"$1" 2>&1; then
      echo "ok: $f" >>"$1"
    else
      echo "FAILED: $f" | tee -a "$1"
      failed=1
    fi
  done
  return "$failed"
}

# findings DIR: the files libFuzzer left for crashes, hangs, leaks and OOMs.
findings() {
  find "$1" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'leak-*' \
    -o -name 'oom-*' \) 2>/dev/null | sort
}
