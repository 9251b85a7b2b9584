#!/usr/bin/env bash
# flic convert beside `ffmpeg -i FILE OUT`, same input, same format, in one
# run on this machine: wall time, peak memory (max RSS) and output size, on
# the largest corpus file and on a generated 640x480 file of 200 frames;
# then a batch of every corpus file to GIF, flic --jobs = cores against a
# shell loop of ffmpeg. Prints a Markdown table.
#
#   bench/convert-vs-ffmpeg.sh [CORPUS_DIR]
#
# Builds the bench preset (optimised flic and the input generator). MP4 is
# measured twice: at --scale 1 (the pixels ffmpeg encodes) and at flic's
# default scale (480 rows and more); WebP twice: lossless (flic's default)
# and --quality 75 (what ffmpeg's libwebp encoder does by default).
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${1:-../shared/corpus/real}
cores=$(nproc)

cmake --preset bench >/dev/null
cmake --build --preset bench -j 6 --target flic flic_video flic_bench >/dev/null
flic=build/bench/tools/flic
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build/bench/bench/flic_bench --write_inputs="$work" --corpus_count=0 >/dev/null
generated="$work/delta_flc_640x480.flc"
largest=$(find "$corpus" -type f \( -iname '*.fl[ic]' -o -iname '*.cel' \) -printf '%s %p\n' |
          sort -n | tail -1 | cut -d' ' -f2-)

# measure [--some-inputs-bad] COMMAND...: one run; its wall seconds and max
# RSS (KiB) in $seconds and $rss. A failed run ends the script, with what
# it said; --some-inputs-bad lets flic's statuses 1 (an input unreadable)
# and 3 (an input damaged) pass, as a batch of the corpus ends.
measure() {
  local someBad=false
  if [[ $1 == --some-inputs-bad ]]; then
    someBad=true
    shift
  fi
  local status=0
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || status=$?
  if ((status != 0)) && ! { $someBad && ((status == 1 || status == 3)); }; then
    echo "failed (status $status): $*" >&2
    cat "$work/err" >&2
    exit 1
  fi
  read -r seconds rss < <(tail -1 "$work/time")  # after "Command exited with non-zero status N"
}

echo "| input | format | flic s | ffmpeg s | flic MiB | ffmpeg MiB | flic bytes | ffmpeg bytes | size flic/ffmpeg |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|"
for input in "$largest" "$generated"; do
  name=$(basename "$input")
  for format in gif apng webp webp-q75 mp4 mp4-default; do
    ext=${format%-*}
    extra=()
    [[ $format == mp4 ]] && extra=(--scale 1)
    [[ $format == webp-q75 ]] && extra=(--quality 75)  # ffmpeg's libwebp default: lossy at 75
    # webp and webp-q75, mp4 and mp4-default write the same names: none
    # may be left from the format before.
    rm -f "$work/flic.$ext" "$work/ffmpeg.$ext"
    measure "$flic" convert -q "${extra[@]}" "$input" "$work/flic.$ext"
    fs=$seconds fm=$rss
    measure ffmpeg -nostdin -v error -y -i "$input" "$work/ffmpeg.$ext"
    gs=$seconds gm=$rss
    fb=$(stat -c %s "$work/flic.$ext")
    gb=$(stat -c %s "$work/ffmpeg.$ext")
    label=$format
    [[ $format == mp4 ]] && label="mp4 (--scale 1)"
    [[ $format == mp4-default ]] && label="mp4 (default scale)"
    [[ $format == webp ]] && label="webp (lossless)"
    [[ $format == webp-q75 ]] && label="webp (--quality 75)"
    awk -v n="$name" -v f="$label" -v fs="$fs" -v gs="$gs" -v fm="$fm" -v gm="$gm" -v fb="$fb" -v gb="$gb" \
      'BEGIN { printf "| %s | %s | %.2f | %.2f | %.0f | %.0f | %d | %d | %.2f |\n", n, f, fs, gs, fm/1024, gm/1024, fb, gb, fb/gb }'
  done
done

mapfile -t files < <(find "$corpus" -type f ! -name MANIFEST.tsv ! -name README.txt | sort)
mkdir -p "$work/batch-flic" "$work/batch-ffmpeg"
measure --some-inputs-bad "$flic" convert -q --to gif --out-dir "$work/batch-flic" --jobs "$cores" "${files[@]}"
bs=$seconds
loop() {
  for f in "${files[@]}"; do
    ffmpeg -nostdin -v quiet -y -i "$f" "$work/batch-ffmpeg/$(basename "$f").gif" || true
  done
}
start=$(date +%s.%N)
loop
end=$(date +%s.%N)
echo
echo "| batch of ${#files[@]} corpus files to GIF | wall s | outputs |"
echo "|---|---:|---:|"
echo "| flic convert --to gif --jobs $cores | $bs | $(ls "$work/batch-flic" | wc -l) |"
awk -v s="$start" -v e="$end" -v n="$(ls "$work/batch-ffmpeg" | wc -l)" \
  'BEGIN { printf "| shell loop of ffmpeg -i FILE OUT.gif | %.2f | %d |\n", e - s, n }'
