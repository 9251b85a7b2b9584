#!/usr/bin/env bash
# Builds the module and the command-line host, then shows what the module
# makes of the bundled example animation; builds the browser player too.
#   ./demo.sh           prints how to open the player
#   ./demo.sh --serve   also serves it on http://127.0.0.1:8000/ (PORT=... for another)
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
# -y: each run of the demo makes its outputs again.
"$flic" convert -y "$example" demo.gif
"$flic" convert -y "$example" "$out/frames/%02d.png"
"$flic" sheet -y "$example" "$out/sheet.png"

echo
echo "Animated GIF:   $(pwd)/demo.gif"
echo "PNG frames:     $(pwd)/$out/frames/"
echo "Contact sheet:  $(pwd)/$out/sheet.png"

web=$(web/build.sh)
echo "Browser player: file://$web/index.html (open it, then open or drop a .fli or .flc)"
if [[ "${1:-}" == --serve ]]; then
  port=${PORT:-8000}
  echo "Serving it on http://127.0.0.1:$port/ (Ctrl-C stops)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$web"
fi
