#!/usr/bin/env bash
# The browser player: builds flic.wasm and the page (web/build.sh), the
# native flic and the generated samples (default preset), installs the
# pinned puppeteer-core (npm ci; it downloads no browser) and runs the
# tests in Debian's headless Chromium against flic.
#   FLIC_CORPUS_DIR   the real-file corpus (default ../shared/corpus/real)
#   FLIC_WEB_ARTIFACTS where the screenshot goes (default build/web)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

web_dir=$(web/build.sh)
echo "flic.wasm: $(stat -c %s "$web_dir/flic.wasm") bytes"

cmake --preset default >/dev/null
cmake --build --preset default -j4 --target flic dovezuzada70 flic_make_samples >/dev/null
samples=$root/build/web/samples
build/default/tests/e2e/flic_make_samples "$samples" >/dev/null

cd web/test
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null
FLIC_WEB_DIR=$web_dir \
FLIC_EXE=$root/build/default/tools/flic \
FLIC_SAMPLES_DIR=$samples \
FLIC_CORPUS_DIR=${FLIC_CORPUS_DIR:-$root/../shared/corpus/real} \
FLIC_WEB_ARTIFACTS=${FLIC_WEB_ARTIFACTS:-$root/build/web} \
  npm test --silent
