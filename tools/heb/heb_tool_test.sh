#!/usr/bin/env bash
# Drives tvo-heb end to end over a Hebrew morphology dictionary made from a
# small word list: analyses with their splits, findings and base forms, the
# word check, the spelling alternatives, visual order, and the command line.
#   heb_tool_test.sh HEB HEBDICT COMPILE PHONETIC.dat KEY-HEADER WORDS-FOLDER
set -u
heb=$1 hebdict=$2 compile=$3 phonetic=$4 data=$6
. "$(dirname "$0")/../testing/tool_test_lib.sh"
read_test_key "$5"
printf '%s\n' "$test_key" >"$folder/key"
export XDG_DATA_HOME="$folder/data"
unset TVO_TVG_PASS_PHRASE
"$hebdict" -q --aff "$data/he.aff" --dic "$data/he.dic" -o "$folder/he.tvg" >/dev/null &&
  "$compile" --phonetic-data "$phonetic" --stamp-key "$folder/key" "$folder/he.tvg" -o "$folder/he.tvd" >/dev/null ||
  { echo "FAILED: no dictionary"; exit 1; }
d=(--dict "$folder/he.tvd")

check "analyse" 0 "$heb" "${d[@]}" analyse בספרים כתבתי
expect "splits" "splits: 0 noun verbs=31; 1 noun verbs=2;"
expect "the stem through the suffix" "noun: ספר (candidate ספר, features"
expect "the root" "root: כתב (candidate כתב, features"
expect "base forms" "base forms: ספר ספרים"
check "analyse a word list" 0 "$heb" "${d[@]}" analyse --words - <<<"$(printf 'ספרים\nזזז\n')"
expect "both words" "^זזז"
check "nothing found" 3 "$heb" "${d[@]}" analyse זזז
check "valid" 0 "$heb" "${d[@]}" check ובספרים
expect "valid" "ובספרים: valid"
check "invalid" 3 "$heb" "${d[@]}" check לספרים
check "alternatives" 0 "$heb" "${d[@]}" fix ספרימ
expect "in order" "ספרימ: ספרים"
check "visual order" 0 "$heb" "${d[@]}" --visual check ספר
expect "reversed" "^רפס: valid"
check "not code page 1255" 1 "$heb" "${d[@]}" analyse шалом
expect "why" "not a word code page 1255 can hold"

check "no arguments" 2 "$heb"
expect "pointer" "Try 'tvo-heb --help'"
check "unknown command" 2 "$heb" "${d[@]}" parse ספר
check "check takes one word" 2 "$heb" "${d[@]}" check ספר ספרים
check "no dictionary" 2 "$heb" analyse ספר
check "missing dictionary" 1 "$heb" --dict "$folder/none.tvd" analyse ספר
expect "names it" "$folder/none.tvd"

[ "$failures" -eq 0 ] && echo "heb tool test passed" || { echo "$failures failures"; exit 1; }
