#!/usr/bin/env bash
# scripts/output-hashes.sh BUILD_DIR OUT_DIR: every corpus file through every
# output format of BUILD_DIR's flic and through info, check and thumbnail,
# one line per output (exit status, a hash of the output, of stderr, and
# stderr's start) into OUT_DIR/hashes.txt. Made to show that a change leaves
# every output as it was: run it on the builds before and after, then
#   diff BEFORE/hashes.txt AFTER/hashes.txt
# Video is compared by its packets (ffprobe), since WebM files differ from
# run to run in their container bytes. The corpus comes from FLIC_CORPUS_DIR
# (default ../shared/corpus/real beside the checkout). Takes about 5 minutes.
set -u
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR OUT_DIR" >&2; exit 2; }
build=$1; out=$2
corpus=${FLIC_CORPUS_DIR:-$(cd "$(dirname "$0")/.." && pwd)/../shared/corpus/real}
[ -d "$corpus" ] || { echo "$0: no corpus at $corpus (scripts/fetch-corpus.sh fetches it)" >&2; exit 1; }
flic=$(realpath "$build/tools/flic")
[ -x "$flic" ] || { echo "$0: no flic in $build/tools" >&2; exit 1; }
mkdir -p "$out"; out=$(realpath "$out"); : > "$out/hashes.txt"
# Files are named from the corpus folder, so that messages do not depend on
# where the corpus lies.
cd "$corpus" || exit 1
work=$(mktemp -d /tmp/outputs.XXXXXX)
find . -type f \( -iname '*.fli' -o -iname '*.flc' -o -iname '*.flx' -o -iname '*.cel' \) | sort > "$work/list"
while read -r f; do
  f=${f#./}; rel=$f
  for fmt in gif apng webp mp4 webm rgb png; do
    o="$work/o.$fmt"; rm -f "$work"/o.* ; rm -rf "$work/seq"; mkdir -p "$work/seq"
    if [ "$fmt" = png ]; then
      "$flic" convert -y --max-total-pixels none --range 1-4 "$f" "$work/seq/%03d.png" > "$work/stdout" 2> "$work/stderr"; rc=$?
      h=$(cat "$work"/seq/* 2>/dev/null | sha256sum | cut -c1-16)
    elif [ "$fmt" = webm ] || [ "$fmt" = mp4 ]; then
      "$flic" convert -y --range 1-6 "$f" "$o" > "$work/stdout" 2> "$work/stderr"; rc=$?
      h=$(ffprobe -v quiet -show_packets -show_data -select_streams v "$o" 2>/dev/null | grep -v -E '^(pos|duration_time|pts_time|dts_time)=' | sha256sum | cut -c1-16)
    else
      "$flic" convert -y "$f" "$o" > "$work/stdout" 2> "$work/stderr"; rc=$?
      h=$(sha256sum < "$o" 2>/dev/null | cut -c1-16)
    fi
    e=$(sed "s#$work#W#g" "$work/stderr" | sha256sum | cut -c1-8)
    echo "$rel $fmt rc=$rc out=$h err=$e $(head -c 200 "$work/stderr" | tr '\n' ' ' | sed "s#$work#W#g")" >> "$out/hashes.txt"
  done
  for cmd in "info" "info --json" "check" "check --json" "check --deep"; do
    $flic $cmd "$f" > "$work/stdout" 2> "$work/stderr"; rc=$?
    echo "$rel [$cmd] rc=$rc out=$(sha256sum < "$work/stdout" | cut -c1-16) $(head -c 200 "$work/stderr" | tr '\n' ' ')" >> "$out/hashes.txt"
  done
  "$flic" thumbnail "$f" "$work/t.png" > /dev/null 2> "$work/stderr"; rc=$?
  echo "$rel thumbnail rc=$rc out=$(sha256sum < "$work/t.png" 2>/dev/null | cut -c1-16)" >> "$out/hashes.txt"
  rm -f "$work/t.png"
done < "$work/list"
"$flic" sheet "$(head -1 "$work/list")" "$work/s.png" >/dev/null 2>&1; echo "sheet rc=$? $(sha256sum < "$work/s.png" | cut -c1-16)" >> "$out/hashes.txt"
rm -rf "$work"
wc -l "$out/hashes.txt"
