#!/usr/bin/env bash
# After a CTest run: how many of its tests were skipped for want of the
# real-file corpus, and the command that fetches it; nothing when none was.
#   scripts/corpus-note.sh BUILD_DIR CTEST_OUTPUT
# CTEST_OUTPUT is what ctest printed (it lists the skipped tests); the
# reasons come from BUILD_DIR/Testing/Temporary/LastTest.log, where a test
# skipped for the corpus says "no corpus" or "corpus not found".
set -euo pipefail
build=$1
console=$2
log=$build/Testing/Temporary/LastTest.log
[[ -r $log && -r $console ]] || exit 0

corpus=${FLIC_CORPUS_DIR:-}
if [[ -z $corpus ]]; then
  corpus=$(sed -n 's/^FLIC_CORPUS_DIR:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
fi

count=$(
  sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$console" |
    awk 'NR == FNR { skipped[$0] = 1; next }
         /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next }
         name in skipped && /no corpus|corpus not found/ { hit[name] = 1 }
         END { n = 0; for (t in hit) n++; print n }' - "$log"
)
[[ $count -gt 0 ]] || exit 0
tests=tests; [[ $count -eq 1 ]] && tests=test
echo "note: $count $tests skipped: no corpus at ${corpus:-the corpus folder}; fetch it with: scripts/fetch-corpus.sh ${corpus:-DIR}"
