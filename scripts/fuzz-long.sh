#!/usr/bin/env bash
# A long fuzzing session, every harness at once:
#
#   scripts/fuzz-long.sh SECONDS
#
# Builds the fuzz preset and runs, for SECONDS of wall time, several
# processes per harness on a shared corpus (FUZZ_WORKERS_MODULE, default 4,
# and FUZZ_WORKERS, default 2, for each decoder harness); the processes pick
# up each other's new inputs. Corpora and findings are kept outside the
# repository, in FLIC_FUZZ_DIR (default /tmp/flic-fuzz):
#   corpus/<harness>/    grows from run to run
#   findings/<harness>/  crash-, timeout-, leak-, oom- and slow-unit- files
#   logs/                one log per process
# Ends with the kept regressions replayed, and exits non-zero when any
# process found something.
set -euo pipefail
source "$(dirname "$0")/../fuzz/session.sh"

if (($# != 1)) || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS" >&2
  exit 2
fi
seconds=$1
out=${FLIC_FUZZ_DIR:-/tmp/flic-fuzz}
mkdir -p "$out/logs"

build_fuzz
make_seeds "$out/seeds"

pids=()
names=()
for h in "${harnesses[@]}"; do
  mkdir -p "$out/corpus/$h" "$out/findings/$h"
  mapfile -t seeds < <(seed_dirs "$out/seeds" "$h")
  workers=${FUZZ_WORKERS:-2}
  [[ $h == module ]] && workers=${FUZZ_WORKERS_MODULE:-4}
  for ((w = 1; w <= workers; ++w)); do
    "$build/fuzz/flic_fuzz_$h" "${fuzz_options[@]}" -max_len="$(max_len "$h")" \
      -max_total_time="$seconds" -artifact_prefix="$out/findings/$h/" \
      "$out/corpus/$h" "${seeds[@]}" >"$out/logs/$h-$w.log" 2>&1 &
    pids+=($!)
    names+=("$h-$w")
  done
done
echo "${#pids[@]} fuzzing processes for $seconds s; logs in $out/logs"

status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "${names[$i]}: FINDING (log: $out/logs/${names[$i]}.log)"
    status=1
  fi
done

total=0
for log in "$out"/logs/*.log; do
  n=$(awk '/^stat::number_of_executed_units/ {print $2}' "$log")
  total=$((total + ${n:-0}))
done
echo "executions: $total"
for h in "${harnesses[@]}"; do
  echo "$h: $(find "$out/corpus/$h" -type f | wc -l) corpus inputs," \
    "$(grep -h 'DONE' "$out"/logs/"$h"-*.log | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+')"
done

if ! replay_regressions "$out/logs/regressions.log"; then
  echo "regressions: FAILED (log: $out/logs/regressions.log)"
  status=1
fi
mapfile -t found < <(findings "$out/findings")
if ((${#found[@]} != 0)); then
  printf 'finding: %s\n' "${found[@]}"
  status=1
fi
exit "$status"
