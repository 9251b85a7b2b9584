#!/usr/bin/env bash
# check_install.sh BUILD_DIR SAMPLE.flc
set -euo pipefail
build=$1
sample=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/flic share/man/man1/flic.1 share/bash-completion/completions/flic; do
  [[ -f $prefix/$file ]] || fail "$file not installed"
done

# The installed flic, found on PATH, loads the installed module with no
# --module, not the build tree's: the version line must name a module
# under the prefix.
export PATH="$prefix/bin:$PATH"
version=$(cd / && flic --version)
echo "$version"
[[ $version == *"module $prefix/"*"VORN Image File Service"* ]] || fail "module not found: $version"
flic convert -q "$sample" "$prefix/out.gif"
flic convert -q "$sample" "$prefix/out.rgb"
[[ -s $prefix/out.gif ]] || fail "no GIF written"
cmp -s "$prefix/out.rgb" <("$build/tools/flic" convert -q "$sample" -) ||
  fail "the installed flic writes other frames than the built one"

# Video comes from the installed plugin, loaded only when asked for: flic
# itself does not link FFmpeg's libraries, and without the plugin only
# video is refused.
flic convert -q "$sample" "$prefix/out.mp4"
[[ -s $prefix/out.mp4 ]] || fail "no MP4 written"
if ldd "$prefix/bin/flic" | grep -q libavcodec; then fail "flic links libavcodec"; fi
mv "$prefix/lib/flic/flic-video.so" "$prefix/video.so"
set +e
refused=$(flic convert -q "$sample" "$prefix/again.mp4" 2>&1)
status=$?
set -e
[[ $status == 1 && $refused == *"cannot load flic's video writer"* ]] ||
  fail "without the plugin: status $status, '$refused'"
[[ ! -e $prefix/again.mp4 ]] || fail "a refused video left a file"
flic convert -q "$sample" "$prefix/still.gif" || fail "GIF without the video plugin"
mv "$prefix/video.so" "$prefix/lib/flic/flic-video.so"

# The man page renders, with a section per command.
page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/flic.1" 2>&1)
for part in "NAME" "flic - read and write FLIC animations" "flic convert" "flic check" "--format"; do
  [[ $page == *"$part"* ]] || fail "man page lacks '$part'"
done

# The completion offers the commands and a command's options.
completion=/usr/share/bash-completion/bash_completion
if [[ -f $completion ]]; then
  # offered WORD...: what completing the last word offers.
  offered() {
    local words
    words=$(printf "'%s' " "$@")
    bash -c "source $completion; source $prefix/share/bash-completion/completions/flic
      COMP_WORDS=($words); COMP_CWORD=$(($# - 1)); COMP_LINE=\"$*\"; COMP_POINT=\${#COMP_LINE}
      _flic; echo \" \${COMPREPLY[*]} \""
  }
  [[ $(offered flic con) == " convert " ]] || fail "completion of 'con': $(offered flic con)"
  [[ $(offered flic convert --fr) == *" --frames "* ]] || fail "completion of 'convert --fr'"
  [[ $(offered flic convert -f "") == *" gif "* ]] || fail "completion of '--format'"
  [[ $(offered flic check --) == *" --json "* ]] || fail "completion of 'check --'"
  [[ $(offered flic encode --profile "") == *" compatible "* ]] || fail "completion of '--profile'"
  [[ $(offered flic help ch) == " check " ]] || fail "completion of 'help ch'"
  # In the installed tree, beside files and folders: --to offers formats,
  # --out-dir folders only, and a number after --jobs nothing.
  [[ $(cd "$prefix" && offered flic convert --to "") == *" webp "* ]] || fail "completion of '--to'"
  folders=$(cd "$prefix" && offered flic convert --out-dir "")
  [[ $folders == *" bin "* && $folders != *"out.gif"* ]] || fail "completion of '--out-dir': $folders"
  [[ $(cd "$prefix" && offered flic convert -j "") == "  " ]] || fail "completion of '-j'"
else
  echo "bash-completion not installed: completion not tried"
fi
echo "installed tree ok"
