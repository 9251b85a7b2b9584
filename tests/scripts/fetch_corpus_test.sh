#!/usr/bin/env bash
# scripts/fetch-corpus.sh against a local mirror: the corpus folder laid out
# as BASE/OWNER/NAME/COMMIT/PATH behind a file:// base URL (this machine
# reaches no public repository). Checks that every file arrives with its
# SHA-256 and the manifest beside it, that a second run keeps them, and
# that a file whose bytes differ is refused, with no manifest written.
#   fetch_corpus_test.sh SOURCE_DIR CORPUS_DIR      (exit 77: no corpus)
set -euo pipefail
source_dir=$1
corpus=${FLIC_CORPUS_DIR:-$2}
fetch=$source_dir/scripts/fetch-corpus.sh
checked_in=$source_dir/tests/corpus/MANIFEST.tsv
if [[ ! -f $corpus/MANIFEST.tsv ]]; then
  echo "no corpus at $corpus: nothing to mirror"
  exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }

# The repository's manifest is the corpus's.
cmp -s "$checked_in" "$corpus/MANIFEST.tsv" ||
  fail "tests/corpus/MANIFEST.tsv differs from $corpus/MANIFEST.tsv: copy the new one in"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mirror=$work/mirror
awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) at[$i] = i; next }
            { print $at["file"] "\t" $at["source_repo"] "/" $at["commit"] "/" $at["path_in_repo"] }' \
  "$checked_in" |
  while IFS=$'\t' read -r file place; do
    mkdir -p "$(dirname "$mirror/$place")"
    cp "$corpus/$file" "$mirror/$place"
  done
rows=$(($(wc -l <"$checked_in") - 1))

dest=$work/corpus
out=$(FLIC_CORPUS_BASE_URL=file://$mirror "$fetch" "$dest" 2>&1) || fail "first run: $out"
[[ $out == *"$rows fetched, 0 already there"* ]] || fail "first run said: $out"
cmp -s "$dest/MANIFEST.tsv" "$checked_in" || fail "the manifest was not written beside the files"
# Each file byte for byte as the corpus has it, and nothing else beside them.
awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) at[$i] = i; next } { print $at["file"] }' \
  "$checked_in" | while read -r file; do
  cmp -s "$dest/$file" "$corpus/$file" || fail "$file differs from the corpus"
done
found=$(cd "$dest" && find . -type f | wc -l)
[[ $found -eq $((rows + 1)) ]] || fail "$found files in $dest, not $rows and the manifest"

out=$(FLIC_CORPUS_BASE_URL=file://$mirror "$fetch" "$dest" 2>&1) || fail "second run: $out"
[[ $out == *"0 fetched, $rows already there"* ]] || fail "second run said: $out"

# One file's bytes changed in the mirror: refused by its SHA-256, not kept,
# and no manifest, so the tests do not take the folder for a corpus.
victim=$(awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) at[$i] = i; next }
                     NR == 2 { print $at["file"] "\t" $at["source_repo"] "/" $at["commit"] "/" $at["path_in_repo"] }' \
  "$checked_in")
file=${victim%%$'\t'*}
printf 'x' >>"$mirror/${victim#*$'\t'}"
fresh=$work/fresh
if out=$(FLIC_CORPUS_BASE_URL=file://$mirror "$fetch" "$fresh" 2>&1); then
  fail "a file with other bytes was accepted: $out"
fi
[[ $out == *"$file from file://"*"has SHA-256"*"not "*"as the manifest says"* ]] ||
  fail "the refusal said: $out"
[[ ! -e $fresh/$file && ! -e $fresh/$file.part ]] || fail "the wrong file was left in $fresh"
[[ ! -e $fresh/MANIFEST.tsv ]] || fail "a manifest was written beside a partial corpus"

# A file already in DIR with other bytes is never replaced.
printf 'mine' >"$dest/$file"
if out=$(FLIC_CORPUS_BASE_URL=file://$mirror "$fetch" "$dest" 2>&1); then
  fail "a differing file in DIR was passed over: $out"
fi
[[ $(cat "$dest/$file") == mine ]] || fail "a file of the user's was replaced"
[[ $out == *"differs from the manifest's SHA-256"* ]] || fail "the refusal said: $out"
echo "fetch-corpus: $rows files through a file:// mirror"
