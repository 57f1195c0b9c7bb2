#!/usr/bin/env bash
# The command line of tvo-lookup and tvo-lookup-sample end to end: help and
# version, the exit statuses, words from standard input, and files that
# cannot be read or written named with the cause.
#   lookup_tool_test.sh TVO-LOOKUP TVO-LOOKUP-SAMPLE SAMPLE-DESCRIPTION
set -u
lookup=$1 sample=$2 description=$3
. "$(dirname "$0")/../testing/tool_test_lib.sh"

expect() {  # expect <what> <text>: the last check's output holds text
  grep -qF -- "$2" "$folder/out" || { echo "FAILED: $1: no '$2' in:"; cat "$folder/out"; failures=$((failures + 1)); }
}

check "build the sample" 0 "$sample" "$description" "$folder/de-en.tvd"
check "help" 0 "$lookup" --help
expect "help" "usage: tvo-lookup [options] GLOSSARY [ARGUMENT...]"
expect "help names the exit statuses" "3  nothing was found"
check "version" 0 "$lookup" --version
expect "version" "tvo-lookup "
check "no arguments" 2 "$lookup"
expect "no arguments" "Try 'tvo-lookup --help'"
check "no words" 2 "$lookup" "$folder/de-en.tvd"
check "an unknown option" 2 "$lookup" --fast "$folder/de-en.tvd" Baer

check "a word found" 0 "$lookup" "$folder/de-en.tvd" Baer
expect "a word found" "bear"
check "a word not found" 3 "$lookup" "$folder/de-en.tvd" Einhorn
check "one word of two found" 0 "$lookup" "$folder/de-en.tvd" Einhorn Baer
printf 'Einhorn\nTuer\n' >"$folder/words"
check "words from standard input" 0 sh -c '"$0" "$1" --words - <"$2"' "$lookup" "$folder/de-en.tvd" "$folder/words"
expect "words from standard input" "door"

check "a missing glossary" 1 "$lookup" "$folder/none.tvd" Baer
expect "a missing glossary" "none.tvd: No such file or directory"
check "a folder as the glossary" 1 "$lookup" "$folder" Baer
expect "a folder as the glossary" ": Is a directory"
printf 'not a glossary\n' >"$folder/text.tvd"
check "a file that is no glossary" 1 "$lookup" "$folder/text.tvd" Baer
expect "a file that is no glossary" "text.tvd: not a usable compiled glossary"
check "a missing word list" 1 "$lookup" "$folder/de-en.tvd" --words "$folder/none.txt"
expect "a missing word list" "none.txt: No such file or directory"

check "sample help" 0 "$sample" --help
expect "sample help" "usage: tvo-lookup-sample DESCRIPTION OUTPUT"
check "sample without arguments" 2 "$sample"
check "sample to a folder" 1 "$sample" "$description" "$folder"
check "sample into a missing folder" 1 "$sample" "$description" "$folder/none/x.tvd"
expect "sample into a missing folder" "none/x.tvd"
check "sample from a missing description" 1 "$sample" "$folder/none.txt" "$folder/x.tvd"
expect "sample from a missing description" "none.txt: No such file or directory"
printf 'term without equals\n' >"$folder/bad.txt"
cp "$folder/de-en.tvd" "$folder/kept.tvd"
check "a malformed description" 1 "$sample" "$folder/bad.txt" "$folder/kept.tvd"
expect "a malformed description" "bad.txt: line 1: a term needs ' = ' before its definitions"
check "a malformed description leaves the output" 0 cmp "$folder/de-en.tvd" "$folder/kept.tvd"
check "sample through the standard streams" 0 sh -c '"$0" - - <"$1" >"$2"' "$sample" "$description" "$folder/piped.tvd"
check "the streams give the same glossary" 0 cmp "$folder/de-en.tvd" "$folder/piped.tvd"

# Conjugations: the English sample carries the project's English rules.
samples=$(cd "$(dirname "$description")" && pwd)
check "build the English sample" 0 "$sample" "$samples/en-de.txt" "$folder/en-de.tvd"
check "conjugate" 0 "$lookup" "$folder/en-de.tvd" --conjugate carry --code 3
expect "conjugate" "tvo:Word='carried' tvo:Title='Past'"
check "conjugate an irregular verb" 0 "$lookup" "$folder/en-de.tvd" --conjugate take --code '5@took,taken,taking'
expect "conjugate an irregular verb" "tvo:Word='taken' tvo:Title='Past participle'"
check "conjugate a word the rules do not fit" 1 "$lookup" "$folder/en-de.tvd" --conjugate walk --code 3
expect "conjugate a word the rules do not fit" "walk with code 3: Conjugation process failed: Can't process direction."
expect "what was made before the failure is printed" "tvo:Word='walk' tvo:Title='Infinitive'"
check "conjugate without rules" 1 "$lookup" "$folder/de-en.tvd" --conjugate Haus --code 1
expect "conjugate without rules" "No conjugation instructions."
check "conjugate without a code" 2 "$lookup" "$folder/en-de.tvd" --conjugate carry
check "a code without --conjugate" 2 "$lookup" "$folder/en-de.tvd" --code 3 carry
check "conjugate and words" 2 "$lookup" "$folder/en-de.tvd" --conjugate carry --code 3 walk
printf 'property conj-rules %s\n' "$samples/en-de.txt" >"$folder/rules-alone.txt"
check "rules without titles" 1 "$sample" "$folder/rules-alone.txt" "$folder/x.tvd"
expect "rules without titles" "conj-rules and conj-titles go together"
printf 'property conj-rules none.txt\n' >"$folder/rules-missing.txt"
check "missing rules text" 1 "$sample" "$folder/rules-missing.txt" "$folder/x.tvd"
expect "missing rules text" "line 1: $folder/none.txt: No such file or directory"
printf 'term x = y {conj:}\n' >"$folder/empty-code.txt"
check "an empty conjugation code" 1 "$sample" "$folder/empty-code.txt" "$folder/x.tvd"
expect "an empty conjugation code" "{conj:CODE} takes a code of 1 to 255 bytes"

[ "$failures" -eq 0 ] && echo "lookup tools: all checks passed"
exit "$failures"
