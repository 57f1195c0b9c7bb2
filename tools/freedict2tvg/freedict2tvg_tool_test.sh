#!/usr/bin/env bash
# Drives tvo-freedict2tvg end to end on the small dictionaries of testdata/:
# converted, compiled with tvo-compile and looked up with tvo-lookup (every
# index line reaches a definition, notes read as text, markup escaped once),
# signed with a key of the user's own when no pass phrase is given, two
# dictionaries installed side by side (tvo-w2u), and the command line's
# mistakes told apart.
#   freedict2tvg_tool_test.sh FREEDICT2TVG TVGINFO COMPILE LOOKUP W2U PHONETIC.dat KEY-HEADER
set -u
convert=$1 info=$2 compile=$3 lookup=$4 w2u=$5 phonetic=$6
data=$(cd "$(dirname "$0")/testdata" && pwd)
. "$(dirname "$0")/../testing/tool_test_lib.sh"
read_test_key "$7"
printf '%s\n' "$test_key" >"$folder/key"
phon=(--phonetic-data "$phonetic" --stamp-key "$folder/key")
expect() {  # expect <what> <text that the last output holds>
  grep -qF -- "$2" "$folder/out" || { echo "FAILED: $1: no '$2' in"; cat "$folder/out"; failures=$((failures + 1)); }
}
refuse() {  # refuse <what> <text that the last output must not hold>
  if grep -qF -- "$2" "$folder/out"; then echo "FAILED: $1: '$2' in"; cat "$folder/out"; failures=$((failures + 1)); fi
}
export XDG_DATA_HOME="$folder/data"
unset TVO_TVG_PASS_PHRASE

# No pass phrase anywhere: a key of the user's own is made once, then used.
check "convert with a new local key" 0 "$convert" --inflections none "$data/freedict-eng-deu" "$folder/eng-deu.tvg"
expect "key made" "made your signing key $folder/data/talvero/glossary-signing-key"
expect "summary" "15 index lines, 10 words with 16 alternate forms"
expect "URI" "URI FreeDict!freedict-eng-deu!eng-deu"
[ "$(stat -c %a "$folder/data/talvero/glossary-signing-key")" = 600 ] ||
  { echo "FAILED: the key file is not 0600"; failures=$((failures + 1)); }
[ "$(stat -c %a "$folder/data/talvero")" = 700 ] || { echo "FAILED: the key folder is not 0700"; failures=$((failures + 1)); }
check "convert again" 0 "$convert" --inflections none "$data/freedict-eng-fra.index" "$folder/eng-fra.tvg"
refuse "no second key" "made your signing key"
check "describe" 0 "$info" "$folder/eng-deu.tvg"
key_deu=$(sed -n 's/^public key: \([0-9a-f]*\).*/\1/p' "$folder/out")
expect "every term reaches a definition" "words without a definition: 0"
expect "terms" "terms that reach a definition: 26 (10 headwords, 16 alternate forms)"
check "describe the other" 0 "$info" "$folder/eng-fra.tvg"
expect "one key signs both" "public key: $key_deu"
chmod 644 "$folder/data/talvero/glossary-signing-key"
check "a key others may read is refused" 1 "$convert" "$data/freedict-eng-fra" "$folder/x.tvg"
expect "why" "others may read this signing key"
chmod 600 "$folder/data/talvero/glossary-signing-key"
check "version 0 needs the project's key" 2 "$convert" --format-version 0 "$data/freedict-eng-fra" "$folder/x.tvg"

# The compiler accepts what the local key signed; lookups find every key.
mkdir -p "$folder/g"
check "compile eng-deu" 0 "$compile" "${phon[@]}" "$folder/eng-deu.tvg" -o "$folder/g/eng-deu.tvd"
check "compile eng-fra" 0 "$compile" "${phon[@]}" "$folder/eng-fra.tvg" -o "$folder/g/eng-fra.tvd"
check "look up" 0 "$lookup" --plain "$folder/g/eng-deu.tvd" went gone OCD "take care of" "kick the bucket" \
  "bite the dust" "chief compliance officer" CCO "shut tight tightly" walleyed pc "personal computer" house
refuse "every word found" "not found"
refuse "escaped once" "&lt;"
expect "inflected form" "gehen ⟨v, intr⟩"
expect "note as text" "Haus ⟨neut⟩"
expect "links as text" "see: houses, open house"
expect "abbreviation" "Zwangsstörung ⟨fem⟩ [med.]"
expect "placeholder" "auf jdn./etw. achten"
expect "variant" "den Löffel abgeben"
expect "both PCs" "Lochkarte"
expect "both PCs" "Personalcomputer"
check "look up as XML" 0 "$lookup" --xml "$folder/g/eng-deu.tvd" house
refuse "XML escaped once" "&amp;lt;"
expect "a word link" "<tvo:TvWord tvo:TermText='houses'"

# By default an English source gets the inflected forms of hunspell-en-us.
check "convert with inflected forms" 0 "$convert" "$data/freedict-eng-deu" "$folder/inflected.tvg"
expect "forms taken" "inflected forms from /usr/share/hunspell/en_US.dic"
check "compile the inflected" 0 "$compile" "${phon[@]}" "$folder/inflected.tvg" -o "$folder/inflected.tvd"
check "an inflected form answers" 0 "$lookup" --plain "$folder/inflected.tvd" houses
expect "its entry" "Haus ⟨neut⟩"
check "no inflected forms asked" 0 "$convert" --inflections none "$data/freedict-eng-deu" "$folder/plain.tvg"
refuse "none taken" "inflected forms from"
check "a missing hunspell file" 1 "$convert" --inflections "$folder/none.dic" "$data/freedict-eng-deu" "$folder/x.tvg"
expect "names it" "$folder/none.dic"

# Two dictionaries, two URIs: both are installed.
check "build the index" 0 "$w2u" --folder "$folder/g" "${phon[@]}" build
refuse "both installed" "is not installed"
expect "both installed" "(2 glossaries"

# The command line.
check "no arguments" 2 "$convert"
expect "pointer to the help" "Try 'tvo-freedict2tvg --help'"
check "help" 0 "$convert" --help
expect "help names --uri" "--uri URI"
expect "help names --format-version" "--format-version N"
expect "help names --inflections" "--inflections DIC"
check "version" 0 "$convert" --version
expect "version" "tvo-freedict2tvg "
check "bad format version" 2 "$convert" --format-version 3 "$data/freedict-eng-fra" "$folder/x.tvg"
check "missing dictionary" 1 "$convert" "$folder/none" "$folder/x.tvg"
expect "missing dictionary" "$folder/none.index: No such file or directory"
check "output into a folder that is not there" 1 "$convert" "$data/freedict-eng-fra" "$folder/no/x.tvg"
expect "output" "No such file or directory"
check "inflections without their files" 1 "$convert" --inflections "$folder/en_US.dic" "$data/freedict-eng-fra" \
  "$folder/x.tvg"
expect "inflections" "$folder/en_US.dic: No such file or directory"
check "missing pass file" 1 "$convert" --pass-file "$folder/nopass" "$data/freedict-eng-fra" "$folder/x.tvg"
expect "pass file" "$folder/nopass: No such file or directory"
[ -e "$folder/x.tvg" ] && { echo "FAILED: a failed run left x.tvg"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "freedict2tvg tool: all checks passed"
