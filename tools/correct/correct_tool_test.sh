#!/usr/bin/env bash
# Drives tvo-correct end to end on the compiled sample glossary: words,
# a word list, a clicked line, a folder walked in request order, the
# traces, the XML, and the refusals.
#   correct_tool_test.sh TVO-CORRECT TVO-COMPILE SAMPLE.tvg PHONETIC.dat KEY-HEADER
set -u
correct=$1 compile=$2 sample=$3 phonetic=$4
. "$(dirname "$0")/../testing/tool_test_lib.sh"
read_test_key "$5"
printf '%s\n' "$test_key" >"$folder/key"
phon=(--phonetic-data "$phonetic" --stamp-key "$folder/key")
"$compile" "${phon[@]}" "$sample" -o "$folder/eng-fra.tvd" >/dev/null || { echo "FAILED: no sample glossary"; exit 1; }
mkdir "$folder/g"
cp "$folder/eng-fra.tvd" "$folder/g/"
uri='FreeDict!freedict-eng-fra!eng-fra'
title='English-French FreeDict Dictionary ver. 0.1.6'
tab=$'\t'

# The first three lines of each word: the word, then its corrections.
check "three misspellings" 0 "$correct" "${phon[@]}" "$folder/eng-fra.tvd" hause recieve icecream
for line in "  house${tab}4${tab}$title${tab}maison" "  receive${tab}4${tab}" "  ice cream${tab}8${tab}.*ice cream"; do
  expect "correction line" "^$line"
done
[ "$(grep -c '^  ' "$folder/out")" -le 21 ] || { echo "FAILED: more than seven corrections a word"; failures=$((failures + 1)); }
printf 'hause\n\nxqzt\r\n' >"$folder/words.txt"
check "a word list, one word without corrections" 0 "$correct" "${phon[@]}" "$folder/eng-fra.tvd" --words "$folder/words.txt"
expect "house from the list" "^  house"
expect "no corrections" "^xqzt: no corrections$"
check "standard input" 0 "$correct" "${phon[@]}" "$folder/eng-fra.tvd" --words - < "$folder/words.txt"
expect "house from standard input" "^  house"
check "nothing found" 3 "$correct" "${phon[@]}" "$folder/eng-fra.tvd" xqzt
check "a word in the glossary twice over" 0 "$correct" "${phon[@]}" "$folder/eng-fra.tvd" "$folder/eng-fra.tvd" hause
[ "$(grep -c '^  house' "$folder/out")" -eq 1 ] || { echo "FAILED: house twice"; cat "$folder/out"; failures=$((failures + 1)); }
check "the clicked word of a line" 0 "$correct" "${phon[@]}" "$folder/eng-fra.tvd" --line "the hause is big" --click 5
expect "line heading" "^the hause is big:$"
expect "house from the line" "^  house"
check "the XML" 0 "$correct" "${phon[@]}" "$folder/eng-fra.tvd" --xml recieve
expect "corrections element" "<tvo:Corrections>"
expect "term element" "tvo:TermText='receive'"
check "the traces" 0 "$correct" "${phon[@]}" "$folder/eng-fra.tvd" --trace hause
expect "bank dump" "^trace 0x80BB006D: Spelling alternatives:"
expect "nearest words" "^trace 0x40BA0009: Comparison against word: \"HOUSE\""
expect "end reason" "^trace 0x80BA000C: Passed price threshold: 6.$"

check "a folder" 0 "$correct" "${phon[@]}" --folder "$folder/g" hause
expect "house from the folder" "^  house${tab}4${tab}$title"
check "a folder with relevancies" 0 "$correct" "${phon[@]}" --folder "$folder/g" --relevancy "$uri:90" --received "$uri" --trace hause
expect "the list dump" "^$title: Result? = 1, Relevancy = 90; User order = -1; Number of entries = 8799; Is Talvero? = 0; Is source English? = 1$"

check "no glossary" 2 "$correct" "${phon[@]}" hause
expect "usage" "missing GLOSSARY.tvd"
check "no word" 2 "$correct" "${phon[@]}" "$folder/eng-fra.tvd"
check "relevancy without a folder" 2 "$correct" "${phon[@]}" "$folder/eng-fra.tvd" --relevancy "$uri:1" hause
check "a bad relevancy" 2 "$correct" "${phon[@]}" --folder "$folder/g" --relevancy "$uri:high" hause
check "a line and words" 2 "$correct" "${phon[@]}" "$folder/eng-fra.tvd" --line "a b" hause
check "an unknown URI" 1 "$correct" "${phon[@]}" --folder "$folder/g" --relevancy "nothing:1" hause
expect "unknown URI" "no glossary has the URI nothing"
check "a missing folder" 1 "$correct" "${phon[@]}" --folder "$folder/none" hause
expect "missing folder" "none: No such file or directory"
check "a file as the folder" 1 "$correct" "${phon[@]}" --folder "$folder/key" hause
expect "file as folder" "key: Not a directory"
printf 'not a glossary\n' >"$folder/bad.tvd"
check "a damaged glossary" 1 "$correct" "${phon[@]}" "$folder/bad.tvd" hause
expect "damaged glossary" "bad.tvd: not a usable compiled glossary"
check "missing phonetic data" 1 "$correct" --phonetic-data "$folder/none.dat" --stamp-key "$folder/key" "$folder/eng-fra.tvd" hause
expect "missing data" "none.dat: No such file or directory"
check "phonetic data of another key" 1 "$correct" --phonetic-data "$folder/bad.tvd" --stamp-key "$folder/key" "$folder/eng-fra.tvd" hause
expect "bad data" "bad.tvd: not usable phonetic data"

[ "$failures" -eq 0 ] && echo "all tvo-correct checks passed"
exit $((failures > 0))
