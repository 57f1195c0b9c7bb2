#!/usr/bin/env bash
# Drives tvo-hunspell2tvg end to end on a few words in hunspell-ko's form
# (testdata/): the nouns (by their flags' alias, a homonym once, the verb
# left out) converted, compiled with tvo-compile, looked up with tvo-lookup,
# and a click on a noun with its plural and particle affixes segmented
# against the glossary with tvo-lex; then the mistakes of the command line
# and of the files.
#   hunspell2tvg_tool_test.sh HUNSPELL2TVG COMPILE LEX LOOKUP PHONETIC.dat KEY-HEADER
set -u
convert=$1 compile=$2 lex=$3 lookup=$4 phonetic=$5
data=$(cd "$(dirname "$0")/testdata" && pwd)
. "$(dirname "$0")/../testing/tool_test_lib.sh"
read_test_key "$6"
printf '%s\n' "$test_key" >"$folder/key"
export XDG_DATA_HOME="$folder/data"
unset TVO_TVG_PASS_PHRASE

check "convert" 0 "$convert" "$data/ko.dic" "$folder/ko.tvg"
expect "summary" "^3 nouns of 5 entries; URI hunspell!ko!nouns"
check "compile" 0 "$compile" --phonetic-data "$phonetic" --stamp-key "$folder/key" -o "$folder/ko.tvd" "$folder/ko.tvg"
check "segment" 0 "$lex" -g "$folder/ko.tvd" --lang ko --click 1 "학생들이"
expect "the stem" "^  학생	"
check "the nouns are words" 0 "$lookup" "$folder/ko.tvd" 학생 사람 하나
check "the verb is none" 3 "$lookup" "$folder/ko.tvd" 가다

mkdir "$folder/dir"
printf 'SET UTF-8\nFLAG num\nSFX 530 Y 1\n' >"$folder/bad.aff"
printf '1\nx/530\n' >"$folder/bad.dic"
run_table "$convert" <<TABLE
help|0|--noun-flags N,N|--help
version|0|^tvo-hunspell2tvg [0-9]|--version
no arguments|2|missing DIC|
bad flags|2|--noun-flags 5x: not a list of flag numbers|--noun-flags 5x $data/ko.dic $folder/x.tvg
a missing dictionary|1|none.aff: No such file or directory|$folder/none.dic $folder/x.tvg
a malformed affix file|1|bad.aff:3|$folder/bad.dic $folder/x.tvg
an output that is a folder|1|Is a directory|$data/ko.dic $folder/dir
TABLE
check "nothing written on failure" 1 test -e "$folder/x.tvg"

[ "$failures" -eq 0 ] && echo "hunspell2tvg tool: all checks passed"
exit "$failures"
