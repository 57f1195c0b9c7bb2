#!/usr/bin/env bash
# Drives tvo-ipadic2tvg end to end on a few words of ipadic (testdata/, in
# UTF-8, made EUC-JP here as ipadic ships them): converted with glosses,
# compiled with tvo-compile, and a click on an inflected verb in an
# unspaced line segmented against the glossary with tvo-lex; then the
# mistakes of the command line and of the files.
#   ipadic2tvg_tool_test.sh IPADIC2TVG COMPILE LEX TESTDATA PHONETIC.dat KEY-HEADER
set -u
convert=$1 compile=$2 lex=$3 data=$4 phonetic=$5
. "$(dirname "$0")/../testing/tool_test_lib.sh"
read_test_key "$6"
printf '%s\n' "$test_key" >"$folder/key"
# Signed with a key of the test's own, which version-1 files carry.
export XDG_DATA_HOME="$folder/data"
unset TVO_TVG_PASS_PHRASE
mkdir "$folder/ipadic" "$folder/empty" "$folder/bad"
for f in "$data"/*.csv; do iconv -f UTF-8 -t EUC-JP "$f" >"$folder/ipadic/$(basename "$f")"; done
sign=(--format-version 1)

check "convert" 0 "$convert" "${sign[@]}" --glosses "$data/jpn-eng" "$folder/ipadic" "$folder/ja.tvg"
# 書く and 食べる, 高い, and 本 once though ipadic lists it under two readings.
expect "summary" "^4 words (1 nouns, 2 verbs, 1 adjectives) with 19 other forms, 2 glossed; from 29 lines"
expect "progress per file" "read Verb.csv, 17 lines"
expect "progress of the glosses" "glosses of 2 words"
check "quiet" 0 "$convert" -q "${sign[@]}" --glosses none "$folder/ipadic" "$folder/quiet.tvg"
if grep -q "read Verb.csv" "$folder/out"; then echo "FAILED: progress shown with --quiet"; failures=$((failures + 1)); fi
check "compile" 0 "$compile" --phonetic-data "$phonetic" --stamp-key "$folder/key" -o "$folder/ja.tvd" "$folder/ja.tvg"

# The forms ipadic lists find their word with its part of speech: the
# continuative 書き of 書く with ました (a click on the ending gives the
# stem over stem and ending, verb 0x4), the past stem 高かっ of 高い with
# た (adjective 0x2); the noun 本 stands alone and takes no verb ending.
lex_case() {  # lex_case <what> <click> <line> <pattern>...
  local what=$1 click=$2 line=$3 pattern
  shift 3
  check "$what" 0 "$lex" -g "$folder/ja.tvd" --lang ja --click "$click" "$line"
  for pattern in "$@"; do expect "$what" "$pattern"; done
}
lex_case "verb stem and ending" 5 "本を書きました" "^  書き	origins 8	from 2	to 6	mask 0x4$" \
  "^  ました	origins 8	from 4	to 6	mask 0x800$"
lex_case "adjective stem and ending" 3 "高かった" "^  高かっ	origins 8	from 0	to 3	mask 0x2$"
lex_case "the noun" 0 "本を書きました" "^  本	origins 8	from 0	to 0	"
check "a noun takes no verb ending" 0 "$lex" -g "$folder/ja.tvd" --lang ja --click 2 "本ました"
if grep -q "ました	" "$folder/out"; then echo "FAILED: an ending after a noun"; failures=$((failures + 1)); fi

printf 'x,1,2\n' | iconv -t EUC-JP >"$folder/bad/Verb.csv"
printf '\xff\xff\n' >"$folder/bad/Adj.csv"
run_table "$convert" <<TABLE
help|0|--glosses DICT|--help
version|0|^tvo-ipadic2tvg [0-9]|--version
no arguments|2|missing FOLDER|
a missing folder|1|No such file or directory|${sign[*]} $folder/none $folder/x.tvg
a folder without csv files|1|no .csv files|${sign[*]} $folder/empty $folder/x.tvg
a malformed line or no EUC-JP|1|Adj.csv: no EUC-JP text at byte 0|${sign[*]} $folder/bad $folder/x.tvg
missing glosses|1|nothing.index: No such file or directory|${sign[*]} --glosses $folder/nothing $folder/ipadic $folder/x.tvg
version 0 without a pass phrase|2|version-0 file|--format-version 0 $folder/ipadic $folder/x.tvg
TABLE
rm "$folder/bad/Adj.csv"
check "a short line" 1 "$convert" "${sign[@]}" "$folder/bad" "$folder/x.tvg"
expect "names the line" "Verb.csv: line 1: fewer than 12 fields"
check "nothing written on failure" 1 test -e "$folder/x.tvg"

[ "$failures" -eq 0 ] && echo "ipadic2tvg tool: all checks passed"
exit "$failures"
