#!/usr/bin/env bash
# Fetches the real-file corpus the tests read: each file of the manifest
# from its public repository at the recorded commit, checked against its
# SHA-256, then the manifest beside them. Point the build at the folder
# (FLIC_CORPUS_DIR, or ../shared/corpus/real beside the checkout).
#
#   scripts/fetch-corpus.sh DIR
#
# Settings (environment):
#   FLIC_CORPUS_BASE_URL  where repositories are read from (default
#                         https://raw.githubusercontent.com); a file is read
#                         from BASE/OWNER/NAME/COMMIT/PATH, so a file:// folder
#                         laid out the same way serves as a mirror
#   FLIC_CORPUS_MANIFEST  the manifest to follow (default tests/corpus/MANIFEST.tsv)
#
# A file already in DIR with the right SHA-256 is kept; one that differs is
# left alone and reported, never replaced. The manifest is written only once
# every file is in place, so a partial corpus is not taken for a whole one.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
base=${FLIC_CORPUS_BASE_URL:-https://raw.githubusercontent.com}
manifest=${FLIC_CORPUS_MANIFEST:-$here/tests/corpus/MANIFEST.tsv}

usage() { echo "usage: scripts/fetch-corpus.sh DIR" >&2; exit 2; }
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
  exit 0
fi
[[ $# -eq 1 && $1 != -* ]] || usage
dest=$1
[[ -r $manifest ]] || { echo "fetch-corpus: cannot read the manifest $manifest" >&2; exit 1; }
command -v curl >/dev/null || { echo "fetch-corpus: needs curl" >&2; exit 1; }

# Percent-encodes a path for a URL, keeping its slashes.
encoded() {
  local text=$1 out='' c i
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in
      [A-Za-z0-9._~/-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  printf '%s' "$out"
}

sha256of() { sha256sum "$1" | cut -d' ' -f1; }

# The five columns this needs, by name from the header row, one row a line
# with a unit separator between them (tabs would merge empty fields in read).
rows() {
  awk -F'\t' -v OFS=$'\x1f' '
    NR == 1 {
      for (i = 1; i <= NF; i++) at[$i] = i
      split("file source_repo path_in_repo commit sha256", need, " ")
      for (k = 1; k <= 5; k++)
        if (!(need[k] in at)) { print "fetch-corpus: the manifest has no column " need[k] > "/dev/stderr"; exit 1 }
      next
    }
    NF > 1 { print $at["file"], $at["source_repo"], $at["path_in_repo"], $at["commit"], $at["sha256"] }
  ' "$manifest"
}
rows >/dev/null  # the header checked before anything is fetched

mkdir -p "$dest"
fetched=0 kept=0 failed=0
while IFS=$'\x1f' read -r file repo path commit want; do
  # The file names a place inside DIR: no absolute path, no way out of it.
  if [[ -z $file || $file == /* || /$file/ == */../* ]]; then
    echo "fetch-corpus: skipped a manifest row with the file name '$file'" >&2
    failed=$((failed + 1))
    continue
  fi
  target=$dest/$file
  if [[ -e $target ]]; then
    if [[ $(sha256of "$target") == "$want" ]]; then
      kept=$((kept + 1))
    else
      echo "fetch-corpus: $target is there and differs from the manifest's SHA-256; move it away to fetch it" >&2
      failed=$((failed + 1))
    fi
    continue
  fi
  mkdir -p "$(dirname "$target")"
  url=$base/$(encoded "$repo/$commit/$path")
  part=$target.part
  if ! curl -fsSL --retry 2 -o "$part" "$url"; then
    echo "fetch-corpus: cannot fetch $file from $url" >&2
    rm -f "$part"
    failed=$((failed + 1))
    continue
  fi
  got=$(sha256of "$part")
  if [[ $got != "$want" ]]; then
    echo "fetch-corpus: $file from $url has SHA-256 $got, not $want as the manifest says" >&2
    rm -f "$part"
    failed=$((failed + 1))
    continue
  fi
  mv "$part" "$target"
  fetched=$((fetched + 1))
done < <(rows)

if [[ $failed -ne 0 ]]; then
  echo "fetch-corpus: $failed file(s) missing or wrong ($fetched fetched, $kept already there); no manifest written to $dest" >&2
  exit 1
fi
cp "$manifest" "$dest/MANIFEST.tsv"
echo "fetch-corpus: $fetched fetched, $kept already there: the corpus is in $dest"
