#!/usr/bin/env bash
# Drives tvo-rtlshow end to end: its commands and their command lines.
#   rtlshow_tool_test.sh TVO-RTLSHOW
set -u
tool=$1
. "$(dirname "$0")/../testing/tool_test_lib.sh"

run_table "$tool" <<'TABLE'
help|0|commands (each has its own --help)|--help
command help|0|--charset LETTER|reorder --help
version|0|^tvo-rtlshow [0-9]|--version
no command|2|missing COMMAND|
unknown command|2|unknown command 'flip'|flip x
unknown option|2|unknown option --fast|reorder --fast x
no text|2|missing TEXT|reorder
bad direction|2|--base up: is not one of rtl|reorder --base up x
markup and term|2|cannot go together|reorder --markup --term x
long charset letter|2|is not one character|reorder --charset LM x
no position|2|missing --pos|parse x
reorder|0|^positions: 5 6 7 4 3 2 1 0|reorder 'שלום abc'
bidi|0|^visual: םולש abc|bidi --dir rtl 'abc שלום'
parse|0|0 12 "one two three"|parse --pos 2 'one two three'
a letter without a code page|1|has no code page|reorder --charset Z x
TABLE

[ "$failures" -eq 0 ] && echo "rtlshow tool: all checks passed"
exit "$failures"
