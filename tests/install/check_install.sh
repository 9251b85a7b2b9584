#!/usr/bin/env bash
# check_install.sh BUILD_DIR SAMPLE.flc
set -euo pipefail
build=$1
sample=$(realpath "$2")
# shellcheck source=temporary-prefix.sh
source "$(dirname "$0")/temporary-prefix.sh"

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

# Thumbnails from a user prefix: a file manager looks for thumbnailer
# entries under each XDG_DATA_DIRS folder, takes the one whose MimeType
# names the file's type and runs its Exec with %s (size), %i (path), %u
# (URI) and %o (output) filled in. The installed entry runs the installed
# flic, which reads the file through its own module: no loader cache needed.
export XDG_DATA_DIRS="$prefix/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
IFS=: read -ra data_dirs <<<"$XDG_DATA_DIRS"
entry=""
for dir in "${data_dirs[@]}"; do
  for candidate in "$dir"/thumbnailers/*.thumbnailer; do
    if [[ -f $candidate ]] && grep -q '^MimeType=.*video/x-flic;' "$candidate"; then
      entry=$candidate
      break 2
    fi
  done
done
[[ $entry == "$prefix/share/thumbnailers/flic.thumbnailer" ]] || fail "thumbnailer entry: '$entry'"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
try_exec=$(sed -n 's/^TryExec=//p' "$entry")
[[ $try_exec == "$prefix/bin/flic" && -x $try_exec ]] || fail "TryExec: '$try_exec'"
thumbnail=$prefix/thumbnail.png
filled=${exec_line//%s/128}
filled=${filled//%i/$(printf %q "$sample")}
filled=${filled//%u/$(printf %q "file://$sample")}
filled=${filled//%o/$(printf %q "$thumbnail")}
eval "command=($filled)"
# Run as a file manager would: from /, without the prefix on PATH and
# without the build tree's loader cache.
(cd / && env -u GDK_PIXBUF_MODULE_FILE PATH=/usr/bin:/bin "${command[@]}") ||
  fail "the thumbnailer entry failed: ${command[*]}"
[[ $(head -c 8 "$thumbnail" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
  fail "the thumbnail is not a PNG"
# IHDR: the width and height, the longer side 128 at most.
read -r width height < <(od -An -j16 -N8 -tu1 "$thumbnail" |
  awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
(( (width > height ? width : height) <= 128 && width > 0 && height > 0 )) ||
  fail "thumbnail of $width x $height"
cmp -s "$thumbnail" <("$build/tools/flic" thumbnail --size 128 "$sample" -) ||
  fail "the entry's thumbnail differs from flic thumbnail's"
echo "thumbnail through $entry: $width x $height"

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
  # --format offers every format flic writes, and only those: the names
  # the message of a wrong --format gives.
  set +e
  wrong=$(flic convert -f bmp "$sample" - 2>&1)
  set -e
  named=$(sed -n 's/.*the formats are \(.*\)$/\1/p' <<<"${wrong%%$'\n'*}" | sed 's/,\| or / /g' |
    tr ' ' '\n' | grep . | sort | tr '\n' ' ')
  completed=$(offered flic convert --format "" | tr ' ' '\n' | grep . | sort | tr '\n' ' ')
  [[ -n $named && $completed == "$named" ]] ||
    fail "completion of '--format': '$completed', flic writes '$named'"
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
