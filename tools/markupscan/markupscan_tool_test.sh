#!/usr/bin/env bash
# Drives tvo-markupscan end to end: its command line and a scan.
#   markupscan_tool_test.sh TVO-MARKUPSCAN SAMPLE
set -u
tool=$1 sample=$2
. "$(dirname "$0")/../testing/tool_test_lib.sh"
printf 'ab<charset c=D>cd</charset>' >"$folder/m.txt"
mkdir "$folder/dir"

run_table "$tool" <<TABLE
help|0|--charset N|--help
version|0|^tvo-markupscan [0-9]|--version
no file|2|missing FILE|
unknown option|2|unknown option --narrow|--narrow $folder/m.txt
charset out of range|2|--charset 300: is outside 0..255|--charset 300 $folder/m.txt
charset not a number|2|is not a whole number|--charset x $folder/m.txt
missing file|1|nope.txt: No such file or directory|$folder/nope.txt
folder|1|dir: Is a directory|$folder/dir
scan|0|15-17 charset 204|$folder/m.txt
charset at the start|0|0-2 charset 161|--charset=161 $folder/m.txt
wide|0|8-60 open charset c=D|-w $folder/m.txt
the sample|0|file links: |$sample
TABLE

check "standard input" 0 bash -c '"$1" - <"$2"' _ "$tool" "$folder/m.txt"
grep -q '2-15 open charset c=D' "$folder/out" || { echo "FAILED: standard input"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "markupscan tool: all checks passed"
exit "$failures"
