#!/usr/bin/env bash
# Drives tvo-conj over the project's English and Japanese rules and over
# malformed texts.
set -u
tool=$1
data=$2
. "$(dirname "$0")/../testing/tool_test_lib.sh"
en="$data/english_rules.txt $data/english_titles.txt"
ja="$data/japanese_rules.txt $data/japanese_titles.txt"

printf 'structure 0 x\nV Past (1) {[AD-E,ed]}\n' >"$folder/rules"
printf 'V-1#Past\n' >"$folder/titles"
printf 'V Past (1) {[AD-E,ed]}\n' >"$folder/orphan"
printf 'structure 1 x\nV Past (1) {}\n' >"$folder/skipped"
printf 'structure 0 x\nV Bad (1) {[AD-E,ed}\n' >"$folder/unfinished"
printf 'V-1 Past\n' >"$folder/badtitles"
mkdir "$folder/dir"
: >"$folder/file"

run_table "$tool" <<ROWS
regular verb|0|tvo:Word='walked' tvo:Title='Past'|run $en walk 0
silent e|0|tvo:Word='baking'|run $en bake 1
doubled consonant from the code|0|tvo:Word='stopped'|run $en stop 2@p
the carry structure|0|tvo:Word='carries' tvo:Title='Present, third person singular'|run $en carry 3
irregular verb as PUT lines|0|tvo:Word='gone' tvo:Title='Past participle'|run $en go 6@went,gone,going
noun plural|0|tvo:Word='boxes' tvo:Title='Plural'|run $en box 10
caret becomes a space|0|tvo:Word='looked up'|run $en look 14@up
caret kept with --asian|0|tvo:Word='looked^up'|run --asian $en look 14@up
Japanese godan ka row|0|tvo:Word='書い' tvo:Title='Past and te stem (連用タ接続)'|run $ja 書く 0
Japanese two spellings of one form|0|tvo:Word='しょ'|run $ja する 17
Japanese i-adjective|0|tvo:Word='高かっ'|run $ja 高い 20
a word the structure does not fit|1|Can't process direction|run $en walk 3
no such structure|1|Illegal structure index|run $en walk 99
word not in the charset|1|cannot be written in charset|run --charset B $en 書く 0
bad charset|2|a charset is one letter|run --charset Z $en walk 0
missing rules file|1|No such file or directory|run $folder/none $folder/titles walk 0
rules file is a folder|1|Is a directory|run $folder/dir $folder/titles walk 0
rule line before any structure|1|orphan: line 1: a rule line before|run $folder/orphan $folder/titles walk 0
structures out of order|1|structure 1 where structure 0 is next|run $folder/skipped $folder/titles walk 0
malformed titles|1|badtitles: line 1: a title line is|run $folder/rules $folder/badtitles walk 0
an unfinished instruction|1|non finished \[\]|run $folder/unfinished $folder/titles walk 0
build without a folder|2|-o DIR|build $folder/rules $folder/titles
build into a file|1|Not a directory|build $folder/rules $folder/titles -o $folder/file
build|0|22 structures (property 60)|build $ja -o $folder/out-ja
no command|2|missing COMMAND|
unknown command|2|unknown command|frobnicate
help of run|0|--asian|run --help
ROWS

# The built rules blob is what the glossary stores: its count leads it.
[ "$(od -An -tu4 -N4 "$folder/out-ja/conj_instructions.conj" | tr -d ' ')" = 22 ] \
  || { echo "FAILED: the blob does not start with its structure count"; failures=$((failures + 1)); }
grep -q '^V-1#Dictionary form (基本形)|V-2#' "$folder/out-ja/conj_titles.txt" \
  || { echo "FAILED: the titles table"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "conj tool: all checks passed"
exit "$failures"
