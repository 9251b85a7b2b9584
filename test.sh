#!/usr/bin/env bash
# Builds everything and runs every test: the sanitizer build (unit, corpus,
# robustness and regression tests under AddressSanitizer and
# UndefinedBehaviorSanitizer), the 32-bit Windows DLL under wine, a short
# fuzzing session, and last the optimised build, whose CTest summary ends
# the output.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh test
jobs=$(nproc)

echo "== sanitizer build"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --preset sanitize -j "$jobs" --timeout 600

# Each host that runs outside CTest's builds has a script of its own:
# scripts/test-windows.sh (the DLL under wine), and the others beside it.
for part in scripts/test-*.sh; do
  [[ -x "$part" ]] || continue
  echo "== ${part#scripts/test-}"
  "$part"
done

if [[ -x scripts/fuzz-short.sh ]]; then
  echo "== short fuzzing session"
  scripts/fuzz-short.sh
fi

echo "== optimised build"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ctest --preset default -j "$jobs" --timeout 600 | tee "$log" || status=$?
# CTest lists skipped tests after its summary; end with the summary itself,
# and then, once, how many tests the absent corpus skipped and how to fetch it.
grep -E '^[0-9]+% tests passed' "$log" | tail -n 1
scripts/corpus-note.sh build/default "$log"
exit "$status"
