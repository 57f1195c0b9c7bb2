#!/usr/bin/env bash
# Drives tvo-hebdict end to end on a small Hebrew word list: converted with
# progress and a summary, compiled with tvo-compile, a clicked Hebrew word
# looked up through its base forms with tvo-lookup, the dictionary listed by
# tvo-w2u for Hebrew text, misspelt Hebrew words corrected by tvo-correct
# from the spelling alternatives, and the command line's mistakes told apart.
#   hebdict_tool_test.sh HEBDICT COMPILE LOOKUP W2U CORRECT PHONETIC.dat KEY-HEADER
set -u
hebdict=$1 compile=$2 lookup=$3 w2u=$4 correct=$5 phonetic=$6
data=$(cd "$(dirname "$0")/testdata" && pwd)
. "$(dirname "$0")/../testing/tool_test_lib.sh"
read_test_key "$7"
printf '%s\n' "$test_key" >"$folder/key"
phon=(--phonetic-data "$phonetic" --stamp-key "$folder/key")
export XDG_DATA_HOME="$folder/data"
unset TVO_TVG_PASS_PHRASE
mkdir -p "$folder/g"

check "convert" 0 "$hebdict" --aff "$data/he.aff" --dic "$data/he.dic" -o "$folder/he.tvg"
expect "progress in tenths" "tvo-hebdict: noun suffixes 100%"
expect "verb step" "tvo-hebdict: verb roots 100%"
expect "summary" "9 entries, 9 forms (.* found through a suffix), [1-9][0-9]* verb roots, 0 entries left out"
check "quiet" 0 "$hebdict" -q --aff "$data/he.aff" --dic "$data/he.dic" -o "$folder/he.tvg"
if grep -q "%" "$folder/out"; then echo "FAILED: --quiet still shows progress"; failures=$((failures + 1)); fi
check "compile" 0 "$compile" "${phon[@]}" "$folder/he.tvg" -o "$folder/g/he-morph.tvd"

# A clicked prefixed, suffixed form finds its base forms; a verb form its root.
check "click a noun" 0 "$lookup" "$folder/g/he-morph.tvd" --line "קראתי בספרים" --click 8 --text
expect "stem" "^ספר  <- \"בספרים\""
expect "form" "^ספרים  <- \"בספרים\""
check "click a verb" 0 "$lookup" "$folder/g/he-morph.tvd" --line "כתבתי מכתב" --click 2 --text
expect "root" "^כתב  <- \"כתבתי\""
check "a particle the flags do not allow" 3 "$lookup" "$folder/g/he-morph.tvd" --line "לספרים" --click 2 --text
if grep -q "ספר  <-" "$folder/out"; then echo "FAILED: lamed split off"; cat "$folder/out"; failures=$((failures + 1)); fi

# The words-to-glossary index lists the dictionary for Hebrew text.
check "build the index" 0 "$w2u" --folder "$folder/g" "${phon[@]}" build
check "find Hebrew text" 0 "$w2u" --folder "$folder/g" find "קראתי בספרים" --click 8
expect "the dictionary" "hebdict!he-morph"

# Corrections come from the Hebrew spelling alternatives, looked up through
# their base forms: a regular mem at the end and a doubled letter behind the
# particles, not the nearest words of the standard corrections.
tab=$'\t'
check "correct Hebrew words" 0 "$correct" "${phon[@]}" "$folder/g/he-morph.tvd" ובספרימ כתבתיי
expect "the stem of the alternative" "^  ספר${tab}"
expect "the alternative's form" "^  ספרים${tab}"
expect "the verb form" "^  כתבתי${tab}"
check "correct in a clicked line" 0 "$correct" "${phon[@]}" "$folder/g/he-morph.tvd" --line "קראתי בספרימ" --click 8 --trace
expect "the alternatives' trace" "Spelling alternatives:"
expect "the form" "^  ספרים${tab}"
if grep -q "Comparison against word" "$folder/out"; then
  echo "FAILED: the standard corrections ran"; failures=$((failures + 1))
fi
check "no Hebrew alternative for Cyrillic" 3 "$correct" "${phon[@]}" "$folder/g/he-morph.tvd" шалом

# The command line.
check "no output" 2 "$hebdict" --aff "$data/he.aff" --dic "$data/he.dic"
expect "pointer to the help" "Try 'tvo-hebdict --help'"
check "both from standard input" 2 "$hebdict" --aff - --dic - -o "$folder/x.tvg"
check "missing affix file" 1 "$hebdict" --aff "$folder/none.aff" --dic "$data/he.dic" -o "$folder/x.tvg"
expect "names it" "$folder/none.aff: No such file or directory"
printf 'SET UTF-8\nPFX a N 2\nPFX a 0 ב .\n' >"$folder/cut.aff"
check "a damaged affix file" 1 "$hebdict" --aff "$folder/cut.aff" --dic "$data/he.dic" -o "$folder/x.tvg"
expect "names the file" "$folder/cut.aff"
[ -e "$folder/x.tvg" ] && { echo "FAILED: output written after a failure"; failures=$((failures + 1)); }
check "help" 0 "$hebdict" --help
expect "help names --aff" "--aff FILE"
expect "help names the default word list" "he_IL.dic"

[ "$failures" -eq 0 ] && echo "hebdict tool test passed" || { echo "$failures failures"; exit 1; }
