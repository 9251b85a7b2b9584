#!/usr/bin/env bash
# examples/flicplay under a private Xvfb display: plays K frames of a file
# and holds the last; a screenshot of its window (xwd, as the X server
# shows it) must equal frame K as flic convert writes it, and the K frames
# must not have come sooner than the file's rate allows.
#   FLIC_CORPUS_DIR      the real-file corpus (default ../shared/corpus/real)
#   FLIC_PLAY_ARTIFACTS  where the screenshot goes (default build/flicplay)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
say() { printf 'flicplay: %s\n' "$*"; }
die() {
  printf 'flicplay: FAILED: %s\n' "$*" >&2
  exit 1
}
for tool in Xvfb xwd convert; do
  command -v "$tool" >/dev/null || die "$tool is not installed (scripts/setup.sh test)"
done

cmake --preset default >/dev/null
cmake --build --preset default -j4 --target flicplay flic >/dev/null
player=$root/build/default/examples/flicplay
flic=$root/build/default/tools/flic
artifacts=${FLIC_PLAY_ARTIFACTS:-$root/build/flicplay}
mkdir -p "$artifacts"
work=$(mktemp -d)
xvfb_pid=
player_pid=
cleanup() {
  [[ -n $player_pid ]] && kill "$player_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display number of the server's own choosing: nothing fixed to collide on.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 -u "$display_fd" number || die "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$number SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software

# play FILE K: plays K frames, holds frame K; checks the screenshot.
play() {
  local file=$1 count=$2 name
  name=$(basename "$file")
  mkfifo "$work/said"
  local started=$EPOCHREALTIME
  "$player" --frames "$count" --hold "$file" >"$work/said" 2>"$work/player.err" &
  player_pid=$!
  local line=""
  read -r -t 60 line <"$work/said" || die "$name: flicplay said nothing: $(cat "$work/player.err")"
  local ended=$EPOCHREALTIME
  [[ $line == "shown $count" ]] || die "$name: flicplay said '$line'"
  xwd -silent -name flicplay >"$work/shot.xwd" || die "$name: no window to take"
  kill "$player_pid"
  wait "$player_pid" 2>/dev/null || true
  player_pid=
  rm -f "$work/said"
  convert "$work/shot.xwd" "$artifacts/$name.png"
  convert "$work/shot.xwd" -depth 8 "rgb:$work/shot.rgb"

  local width height num den size
  read -r width height num den < <("$flic" info --json "$file" |
    sed 's/.*"width":\([0-9]*\),"height":\([0-9]*\).*"frame_duration":\[\([0-9]*\),\([0-9]*\)\].*/\1 \2 \3 \4/')
  size=$((width * height * 3))
  "$flic" convert -q --frames "$count" "$file" - | tail -c "$size" >"$work/expected.rgb"
  [[ $(stat -c %s "$work/shot.rgb") == "$size" ]] ||
    die "$name: the window is not $width x $height"
  cmp -s "$work/shot.rgb" "$work/expected.rgb" ||
    die "$name: the window does not show frame $count (see $artifacts/$name.png)"
  # Frame K is due (K - 1) x the duration after frame 1.
  local seconds least
  (( num != 0 )) || { num=1; den=50; }
  seconds=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.3f", b - a }')
  least=$(awk -v k="$count" -v n="$num" -v d="$den" 'BEGIN { printf "%.3f", (k - 1) * n / d }')
  awk -v s="$seconds" -v l="$least" 'BEGIN { exit !(s >= l) }' ||
    die "$name: $count frames in $seconds s, sooner than the rate's $least s"
  say "$name: frame $count on screen after $seconds s (due at $least s); screenshot $artifacts/$name.png"
}

play "$root/examples/bouncing.flc" 30
corpus=${FLIC_CORPUS_DIR:-$root/../shared/corpus/real}
if [[ -f $corpus/pillow/a.fli ]]; then
  play "$corpus/pillow/a.fli" 280  # past the palette change at frame 275
fi
