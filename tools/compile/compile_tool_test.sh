#!/usr/bin/env bash
# Drives tvo-compile end to end: the sample glossary compiled and looked up,
# a compiled glossary copied, and refusals reported with their codes.
#   compile_tool_test.sh TVO-COMPILE TVO-LOOKUP SAMPLE.tvg PHONETIC.dat KEY-HEADER
set -u
compile=$1 lookup=$2 sample=$3 phonetic=$4
. "$(dirname "$0")/../testing/tool_test_lib.sh"
read_test_key "$5"
printf '%s\n' "$test_key" >"$folder/key"
phon=(--phonetic-data "$phonetic" --stamp-key "$folder/key")
# The public key of another pass phrase: the test data does not verify against it.
printf '%s\n' a1de89ae8545bcb2841530fe67b57a5671308469b900cffa1d96a829e6070970 >"$folder/other-key"

check "compile the sample" 0 "$compile" "${phon[@]}" "$sample" -o "$folder/eng-fra.tvd"
grep -q "compiled from 1 input" "$folder/out" || { echo "FAILED: no summary"; cat "$folder/out"; failures=$((failures + 1)); }
check "look words up" 0 "$lookup" --plain "$folder/eng-fra.tvd" dog house cat
for word in chien maison chat; do
  grep -q "$word" "$folder/out" || { echo "FAILED: '$word' not found"; cat "$folder/out"; failures=$((failures + 1)); }
done
# A definition of numbered senses keeps its indent on every line.
grep -q "^    2\. chat" "$folder/out" || { echo "FAILED: the second sense lost its indent"; cat "$folder/out"; failures=$((failures + 1)); }
check "copy a compiled glossary" 0 "$compile" "${phon[@]}" "$folder/eng-fra.tvd" -o "$folder/copy.tvd"
check "the copy is the same" 0 cmp "$folder/eng-fra.tvd" "$folder/copy.tvd"

printf 'not a glossary at all\n' >"$folder/text.txt"
check "refuse a file that is no glossary" 1 "$compile" "${phon[@]}" "$folder/text.txt" -o "$folder/x.tvd"
grep -q '0xC0BB000D Unidentified file: ".*text.txt"' "$folder/out" ||
  { echo "FAILED: no refusal message"; cat "$folder/out"; failures=$((failures + 1)); }
grep -q 'failed with 0xC0BB000C' "$folder/out" || { echo "FAILED: no result code"; failures=$((failures + 1)); }
check "refuse a missing input" 1 "$compile" "${phon[@]}" "$folder/missing.tvg" -o "$folder/x.tvd"
expect "missing input" "missing.tvg: No such file or directory"
check "compile in low memory" 0 "$compile" "${phon[@]}" --mode low "$sample" -o "$folder/low.tvd"
check "compile in memory" 0 "$compile" "${phon[@]}" --mode memory "$sample" -o "$folder/memory.tvd"
cmp -s "$folder/low.tvd" "$folder/memory.tvd" ||
  { echo "FAILED: low memory and in memory wrote different glossaries"; failures=$((failures + 1)); }
rm -f "$folder/x.tvd"
check "estimate the memory" 0 "$compile" "${phon[@]}" --mode estimate "$sample" -o "$folder/x.tvd"
grep -q 'memory needed to compile: [1-9][0-9]* bytes at least' "$folder/out" ||
  { echo "FAILED: no estimate"; cat "$folder/out"; failures=$((failures + 1)); }
[ -e "$folder/x.tvd" ] && { echo "FAILED: the estimate left a file"; failures=$((failures + 1)); }
check "missing phonetic data" 1 "$compile" --phonetic-data "$folder/none.dat" "$sample" -o "$folder/x.tvd"
expect "missing phonetic data" "none.dat: No such file or directory"
check "phonetic data that is a folder" 1 "$compile" --phonetic-data "$folder" "$sample" -o "$folder/x.tvd"
expect "folder" "Is a directory"
check "a key file that holds no key" 1 "$compile" --stamp-key "$sample" "$sample" -o "$folder/x.tvd"
expect "no key" "does not hold a public key"
check "data checked against another key" 1 "$compile" --phonetic-data "$phonetic" --stamp-key "$folder/other-key" \
  "$sample" -o "$folder/x.tvd"
expect "another key" "Phonetic data is unavailable"
[ -e "$folder/x.tvd" ] && { echo "FAILED: a refused compilation left a file"; failures=$((failures + 1)); }
# Without flags the phonetic data and its key are the build tree's.
check "the build tree's data by default" 0 "$compile" "$sample" -o "$folder/default.tvd"
check "the default compiles the same" 0 cmp "$folder/eng-fra.tvd" "$folder/default.tvd"
check "bad usage" 2 "$compile" "$sample"
expect "bad usage" "missing -o OUT.tvd"
check "no arguments" 2 "$compile"
[ -s "$folder/out" ] && grep -q "Try 'tvo-compile --help'" "$folder/out" ||
  { echo "FAILED: no pointer to --help"; failures=$((failures + 1)); }
check "help" 0 "$compile" --help
expect "help" "metaphone.dat"
check "version" 0 "$compile" --version
expect "version" "^tvo-compile "
check "bad mode" 2 "$compile" --mode fast "$sample" -o "$folder/x.tvd"

[ "$failures" -eq 0 ] && echo "compile tool: all checks passed"
exit "$failures"
