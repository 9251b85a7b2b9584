#!/usr/bin/env bash
# make_gimp_files.sh OUTDIR: FLIC files written by GIMP's own FLI/FLC
# exporter (gimp-console, batch mode) from layered images made here: an
# indexed animation of moving rectangles in three sizes (one odd), and a
# grey one. Exits 77 when GIMP is not installed.
set -euo pipefail
out=$1
gimp=$(command -v gimp-console-2.10 || command -v gimp-console || true)
[[ -n $gimp ]] || exit 77
mkdir -p "$out"
script=$(mktemp)
# GIMP keeps its settings and caches under HOME: a private one, removed after.
gimp_home=$(mktemp -d)
trap 'rm -f "$script"; rm -rf "$gimp_home"' EXIT
# (animation NAME WIDTH HEIGHT FRAMES GREY): frame i is a fill with a
# rectangle moved by i, each frame a layer; GIMP saves layers as frames.
cat >"$script" <<SCHEME
(define (animation name width height frames grey)
  (let* ((image (car (gimp-image-new width height RGB))))
    (let loop ((i 0))
      (when (< i frames)
        (let ((layer (car (gimp-layer-new image width height RGB-IMAGE "frame" 100
                                          LAYER-MODE-NORMAL))))
          (gimp-image-insert-layer image layer 0 -1)
          (gimp-context-set-foreground (list (modulo (* i 37) 256) (- 255 (* i 20)) 40))
          (gimp-drawable-fill layer FILL-FOREGROUND)
          (gimp-image-select-rectangle image CHANNEL-OP-REPLACE (* i 7) (* i 3)
                                       (quotient width 3) (quotient height 4))
          (gimp-context-set-foreground (list 250 (modulo (* i 70) 256) 10))
          (gimp-drawable-edit-fill layer FILL-FOREGROUND)
          (gimp-selection-none image))
        (loop (+ i 1))))
    (if grey
        (gimp-image-convert-grayscale image)
        (gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 256
                                    FALSE FALSE ""))
    (file-fli-save RUN-NONINTERACTIVE image (car (gimp-image-get-active-drawable image))
                   name name 0 (- frames 1))
    (gimp-image-delete image)))
(animation "$out/gimp-small.flc" 64 48 5 FALSE)
(animation "$out/gimp-320x200.flc" 320 200 8 FALSE)
(animation "$out/gimp-odd.flc" 33 17 6 FALSE)
(animation "$out/gimp-grey.flc" 80 60 4 TRUE)
(gimp-quit 0)
SCHEME
HOME=$gimp_home XDG_CACHE_HOME=$gimp_home/cache XDG_CONFIG_HOME=$gimp_home/config \
  XDG_DATA_HOME=$gimp_home/data timeout 300 "$gimp" -i -d -f -b - <"$script" >/dev/null 2>&1
for name in gimp-small gimp-320x200 gimp-odd gimp-grey; do
  [[ -s $out/$name.flc ]] || { echo "GIMP wrote no $name.flc" >&2; exit 1; }
done
