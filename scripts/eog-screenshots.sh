#!/usr/bin/env bash
# Opens a FLIC file in Eye of GNOME under a private Xvfb display and takes
# two screenshots of the whole screen a few frames apart, as a person would
# see the animation.
#
#   scripts/eog-screenshots.sh FILE OUTDIR [CHECKER]
#
# The loader comes from GDK_PIXBUF_MODULE_FILE (a loader cache, e.g. the
# build tree's build/default/pixbuf/loaders.cache) and the FLIC MIME type
# from FLIC_MIME_DATA (a folder holding mime/, e.g. build/default/pixbuf).
# Writes OUTDIR/shot-1.png and OUTDIR/shot-2.png. With CHECKER (the build's
# flic_screen_check), waits until the first screenshot shows a frame of the
# file pixel for pixel, then has the checker compare both: they must show
# different frames at one place. Exits 77 (skipped) when FILE is absent.
# Works as root (CI) and without a desktop session: the session bus is a
# private one without service activation.
set -euo pipefail

die() {
  printf 'eog-screenshots: FAILED: %s\n' "$*" >&2
  exit 1
}
say() { printf 'eog-screenshots: %s\n' "$*"; }

[[ $# -ge 2 ]] || die "usage: $0 FILE OUTDIR [CHECKER]"
file="$1"
out="$2"
checker="${3:-}"
if [[ ! -f "$file" ]]; then
  say "no file $file (is the corpus there?): skipped"
  exit 77
fi
[[ -z "$checker" || -x "$checker" ]] || die "no checker program at $checker (build it first)"
for tool in Xvfb eog dbus-run-session xdotool xwd convert; do
  command -v "$tool" >/dev/null 2>&1 || die "$tool is not installed (scripts/setup.sh test)"
done
[[ -n "${GDK_PIXBUF_MODULE_FILE:-}" && -f "$GDK_PIXBUF_MODULE_FILE" ]] ||
  die "GDK_PIXBUF_MODULE_FILE must name a loader cache with the FLIC loader"
grep -q '"flic"' "$GDK_PIXBUF_MODULE_FILE" || die "$GDK_PIXBUF_MODULE_FILE has no FLIC loader"

mkdir -p "$out"
rm -f "$out"/shot-*.png "$out"/eog.log
work="$(mktemp -d "${TMPDIR:-/tmp}/flic-eog.XXXXXX")"
xvfb_pid=""
eog_pid=""
cleanup() {
  [[ -n "$eog_pid" ]] && kill "$eog_pid" 2>/dev/null || true
  # dbus-run-session ends its bus once eog has gone.
  [[ -n "${session_pid:-}" ]] && wait "$session_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || die "Xvfb did not start: $(tail -5 "$work/xvfb.log")"
  sleep 0.1
done
[[ -s "$work/display" ]] || die "Xvfb gave no display number within 10 s"
export DISPLAY=":$(head -n 1 "$work/display")"
say "Xvfb on $DISPLAY"

# A bus without service activation: no portals or other services start.
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
data_dirs="${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
[[ -n "${FLIC_MIME_DATA:-}" ]] && data_dirs="$FLIC_MIME_DATA:$data_dirs"
env HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_DATA_DIRS="$data_dirs" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
  GTK_USE_PORTAL=0 \
  dbus-run-session --config-file="$work/bus.conf" -- \
  sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$work/eog.pid" eog --new-instance "$file" \
  >"$out/eog.log" 2>&1 &
session_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/eog.pid" ]] && break
  sleep 0.1
done
eog_pid="$(cat "$work/eog.pid" 2>/dev/null || true)"
[[ -n "$eog_pid" ]] || die "eog did not start: $(tail -20 "$out/eog.log")"

# Wait for the window of the file (its title is the file's name).
title="$(basename "$file")"
if ! timeout 30 xdotool search --sync --onlyvisible --name "^${title}\$" >/dev/null; then
  kill -0 "$eog_pid" 2>/dev/null || die "eog exited: $(tail -20 "$out/eog.log")"
  die "no eog window named $title within 30 s: $(tail -20 "$out/eog.log")"
fi
say "eog shows a window named $title"

shoot() { xwd -root -silent | convert xwd:- "png24:$1"; }

# Wait until the picture is painted: the checker finds a frame in the shot.
if [[ -n "$checker" ]]; then
  shown=""
  for _ in $(seq 60); do
    shoot "$out/shot-1.png"
    if "$checker" find "$file" "$out/shot-1.png" >"$work/find.log" 2>&1; then
      shown=yes
      break
    fi
    kill -0 "$eog_pid" 2>/dev/null || die "eog exited: $(tail -20 "$out/eog.log")"
    sleep 0.25
  done
  [[ -n "$shown" ]] || die "eog's window never showed a frame of $title: $(cat "$work/find.log")"
else
  sleep 1
  shoot "$out/shot-1.png"
fi
# A few frames later (frames of the test file last 71 ms). With a checker,
# a few more tries in case the second shot lands on a frame that looks the
# same as the first.
tries=1
[[ -n "$checker" ]] && tries=5
for try in $(seq "$tries"); do
  sleep 0.5
  shoot "$out/shot-2.png"
  [[ -z "$checker" ]] && break
  if "$checker" compare "$file" "$out/shot-1.png" "$out/shot-2.png" >"$work/compare.log" 2>&1; then
    cat "$work/compare.log"
    break
  fi
  if [[ "$try" -eq "$tries" ]]; then
    cat "$work/compare.log"
    die "the screenshots do not show $title animating (see $out)"
  fi
done
say "screenshots: $out/shot-1.png $out/shot-2.png"
say "ok"
