#!/usr/bin/env bash
# scripts/corpus-note.sh on a real CTest run: a small project of its own in
# a temporary folder whose tests pass, skip for want of the corpus (as the
# suites word it) or skip for another reason. Only the corpus skips count.
#   corpus_note_test.sh SOURCE_DIR
set -euo pipefail
note=$1/scripts/corpus-note.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(note NONE)
enable_testing()
function(say name text)
  add_test(NAME ${name} COMMAND sh -c "echo '${text}'; exit 77")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
say(gtest_style "corpus not found")
say(manifest_style "no corpus manifest at /somewhere")
say(other_skip "ffmpeg not found")
add_test(NAME passes COMMAND sh -c "echo 'no corpus needed here'")
set(FLIC_CORPUS_DIR "/the/corpus" CACHE PATH "")
CMAKE
cmake -S "$work" -B "$work/build" -G Ninja >/dev/null
(cd "$work/build" && ctest >"$work/console.txt" 2>&1) || fail "the small project's tests failed"
out=$(env -u FLIC_CORPUS_DIR "$note" "$work/build" "$work/console.txt")
[[ $out == "note: 2 tests skipped: no corpus at /the/corpus; fetch it with: scripts/fetch-corpus.sh /the/corpus" ]] ||
  fail "the note said: '$out'"

# A run in which nothing skips for the corpus: no note at all.
(cd "$work/build" && ctest -R 'other_skip|passes' >"$work/console.txt" 2>&1) || fail "ctest failed"
out=$("$note" "$work/build" "$work/console.txt")
[[ -z $out ]] || fail "a note without corpus skips: '$out'"
echo "corpus-note: counted the corpus skips of a CTest run"
