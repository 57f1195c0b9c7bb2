#!/usr/bin/env bash
# Converts a three-word dictionary made here (two index lines share the
# entry of "cat"), then checks what tvo-tvginfo says of it: verified with
# the test key (not trusted), its properties and its counts, the terms that
# reach a definition among them; a changed byte makes it refuse the file,
# and a wrong command line or a missing file are told apart.
set -euo pipefail
info=$1 convert=$2 keys=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
phrase=$(sed -n 's/.*kTestOnlyPassPhrase\[\] = "\(.*\)";/\1/p' "$keys")
public=$(grep -A1 'kTestOnlyPublicKey\[\]' "$keys" | sed -n 's/.*"\([0-9a-f]*\)".*/\1/p')

# dictd form: offsets and lengths as base-64 numbers.
printf 'English-French test\ncat /kat/\nchat\n\ndog\nchien\n\n&amp;\net\n' > "$work/freedict-eng-fra.dict"
printf '00databaseshort\tA\tU\ncat\tU\tQ\ndog\tk\tL\n\tv\tJ\nkitty\tU\tQ\n' > "$work/freedict-eng-fra.index"
TVO_TVG_PASS_PHRASE="$phrase" "$convert" --inflections none "$work/freedict-eng-fra" "$work/g.tvg" > /dev/null

out=$("$info" --records "$work/g.tvg")
echo "$out"
grep -aq "verified: yes" <<<"$out"
grep -aq "public key: $public (not trusted" <<<"$out"
grep -aq "tvo:Title = English-French test" <<<"$out"
grep -aq "tvo:TargetLanguage = French" <<<"$out"
grep -aq "^words: 3$" <<<"$out"
grep -aq "^terms that reach a definition: 4 (3 headwords, 1 alternate forms)$" <<<"$out"
grep -aq "^words without a definition: 0$" <<<"$out"
grep -aq 'word type 11 flags 0 "cat" .* alternates 1: "kitty"$' <<<"$out"
grep -aq "^deleted words: 0$" <<<"$out"
grep -aq 'word type 11 flags 0 "cat"' <<<"$out"
grep -aq 'word type 11 flags 0 "dog"' <<<"$out"
grep -aq 'word type 11 flags 0 "&amp;"' <<<"$out"
"$info" --trust "$public" "$work/g.tvg" | grep -aq "public key: $public (trusted)"

# One byte changed after the header: refused.
size=$(stat -c %s "$work/g.tvg")
printf 'X' | dd of="$work/g.tvg" bs=1 seek=$((size - 10)) conv=notrunc status=none
if "$info" "$work/g.tvg" 2> "$work/err"; then
  echo "a changed file was accepted"; exit 1
fi
grep -aq "File Verification Failure" "$work/err"

status=0; "$info" 2> "$work/err" || status=$?
[ "$status" -eq 2 ]
grep -q "Try 'tvo-tvginfo --help'" "$work/err"
status=0; "$info" "$work/missing.tvg" 2> "$work/err" || status=$?
[ "$status" -eq 1 ]
grep -q "missing.tvg: No such file or directory" "$work/err"
status=0; "$info" "$work" 2> "$work/err" || status=$?
[ "$status" -eq 1 ]
grep -q "Is a directory" "$work/err"
"$info" --help | grep -q -- "--trust"
echo "tvo-tvginfo checks passed"
