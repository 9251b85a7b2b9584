#!/usr/bin/env bash
# The Python package: installed with Debian's pip (no build isolation, no
# download) into a temporary folder, then its pytest tests against flic
# (default preset), the generated samples and the real-file corpus. Uses
# /usr/bin/python3, whose packages Debian provides.
#   FLIC_CORPUS_DIR   the real-file corpus (default ../shared/corpus/real)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --preset default >/dev/null
cmake --build --preset default -j4 --target flic dovezuzada70 flic_make_samples >/dev/null
build/default/tests/e2e/flic_make_samples "$work/samples" >/dev/null

# A copy of the package, so that the build leaves nothing in the tree.
cp -r python "$work/source"
rm -rf "$work/source/build"
FLIC_SOURCE_ROOT=$root FLIC_BUILD_JOBS=4 "$python" -m pip install --quiet --no-build-isolation --no-deps --no-index \
  --target "$work/site" "$work/source" 2>&1 | grep -v "Running pip as the 'root' user" || true
[[ -f $(echo "$work"/site/flic/_flic*.so) ]] || { echo "FAIL: the extension was not built" >&2; exit 1; }

cd "$work"
PYTHONPATH=$work/site \
FLIC_EXE=$root/build/default/tools/flic \
FLIC_SAMPLES_DIR=$work/samples \
FLIC_CORPUS_DIR=${FLIC_CORPUS_DIR:-$root/../shared/corpus/real} \
  "$python" -m pytest -q -p no:cacheprovider "$work/source/tests"
