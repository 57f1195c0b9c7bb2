#!/usr/bin/env bash
# Drives tvo-textconv end to end: its command line, conversions and output.
#   textconv_tool_test.sh TVO-TEXTCONV
set -u
tool=$1
. "$(dirname "$0")/../testing/tool_test_lib.sh"
printf 'Gr\xc3\xbc\xc3\x9fe\n' >"$folder/de.txt"
printf '\xe6\x97\xa5\n' >"$folder/ja.txt"
mkdir "$folder/dir"

run_table "$tool" <<TABLE
help|0|--lenient|--help
version|0|^tvo-textconv [0-9]|--version
list|0|^1252	CP1252|--list
unknown option|2|unknown option --upper|--upper $folder/de.txt
unknown code page|2|--to 4711: is not a code page|--to 4711 $folder/de.txt
two inputs|2|unexpected argument|$folder/de.txt $folder/de.txt
missing file|1|nope.txt: No such file or directory|$folder/nope.txt
folder|1|dir: Is a directory|$folder/dir
unwritable output|1|Cannot write|-o $folder/dir/sub/x.txt $folder/de.txt
to CP1252|0|^47 72 FC DF 65 0A|--to 1252 --hex $folder/de.txt
by name|0|^47 72 FC DF 65 0A|-t cp1252 --hex $folder/de.txt
a lossy conversion|1|nothing written|--to 1252 -o $folder/lossy.txt $folder/ja.txt
accepted when lenient|0|became "?"|--to 1252 --lenient $folder/ja.txt
case rule|0|upper: GRÜßE|--case $folder/de.txt
TABLE

check "nothing written on a loss" 1 test -e "$folder/lossy.txt"
check "output file" 0 "$tool" --to 1252 -o "$folder/out.txt" "$folder/de.txt"
[ "$(od -An -tx1 "$folder/out.txt" | tr -d ' \n')" = "4772fcdf650a" ] || { echo "FAILED: output file"; failures=$((failures + 1)); }
check "standard input" 0 bash -c '"$1" --hex --to 1252 - <"$2"' _ "$tool" "$folder/de.txt"
grep -q '^47 72 FC DF 65 0A' "$folder/out" || { echo "FAILED: standard input"; cat "$folder/out"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "textconv tool: all checks passed"
exit "$failures"
