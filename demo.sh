#!/usr/bin/env bash
# Builds the module and the command-line host, then shows what the module
# makes of the bundled example animation.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh demo
cmake --preset demo >/dev/null
cmake --build --preset demo -j "$(nproc)" >/dev/null

flic=build/demo/tools/flic
example=examples/bouncing.flc
out=demo
mkdir -p "$out/frames"

"$flic" info "$example"
"$flic" convert "$example" demo.gif
"$flic" convert "$example" "$out/frames/%02d.png"
"$flic" sheet "$example" "$out/sheet.png"

echo
echo "Animated GIF:   $(pwd)/demo.gif"
echo "PNG frames:     $(pwd)/$out/frames/"
echo "Contact sheet:  $(pwd)/$out/sheet.png"
