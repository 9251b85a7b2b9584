#!/usr/bin/env bash
# A short fuzzing session: builds the fuzz preset (clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer), runs every harness from
# the generated seeds for about a minute in all (FUZZ_SHORT_SECONDS per
# harness, default 12), then replays every input kept under
# tests/data/regressions. Exits non-zero on any crash, failed check, leak,
# hang or out-of-memory; the inputs that caused them are left in a
# temporary folder that is named at the end.
set -euo pipefail
source "$(dirname "$0")/../fuzz/session.sh"

seconds=${FUZZ_SHORT_SECONDS:-12}
work=$(mktemp -d "${TMPDIR:-/tmp}/flic-fuzz-short.XXXXXX")

build_fuzz
make_seeds "$work/seeds"

status=0
for h in "${harnesses[@]}"; do
  mkdir -p "$work/corpus/$h" "$work/findings/$h"
  mapfile -t seeds < <(seed_dirs "$work/seeds" "$h")
  if "$build/fuzz/flic_fuzz_$h" "${fuzz_options[@]}" -max_len="$(max_len "$h")" \
    -max_total_time="$seconds" -artifact_prefix="$work/findings/$h/" \
    "$work/corpus/$h" "${seeds[@]}" >"$work/$h.log" 2>&1; then
    printf '%-12s %s\n' "$h" "$(grep -E '^stat::number_of_executed_units' "$work/$h.log" |
      awk '{print $2 " executions"}')"
  else
    echo "$h: FINDING (log: $work/$h.log)"
    status=1
  fi
done

if replay_regressions "$work/regressions.log"; then
  echo "regressions: $(grep -c '^ok: ' "$work/regressions.log" || true) inputs replayed clean"
else
  echo "regressions: FAILED (log: $work/regressions.log)"
  status=1
fi

mapfile -t found < <(findings "$work/findings")
if ((${#found[@]} != 0)); then
  printf 'finding: %s\n' "${found[@]}"
  status=1
fi
if ((status == 0)); then
  rm -rf "$work"
else
  echo "inputs and logs kept in $work"
fi
exit "$status"
