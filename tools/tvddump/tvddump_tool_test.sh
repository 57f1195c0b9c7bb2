#!/usr/bin/env bash
# Drives tvo-tvddump's command line: usage mistakes, unreadable files named
# with their cause, and property files extracted whole.
#   tvddump_tool_test.sh TVO-TVDDUMP SAMPLES
set -u
tool=$1 samples=$2
. "$(dirname "$0")/../testing/tool_test_lib.sh"

check "no arguments" 2 "$tool"
expect "no arguments" "Try 'tvo-tvddump --help'"
check "help" 0 "$tool" --help
expect "help" "--section N"
check "a section out of range" 2 "$tool" --section 64 "$samples/sample.tvd"
check "extract without properties" 2 "$tool" --extract "$folder" "$samples/sample.tvd"
check "section with terms" 2 "$tool" --section 1 --terms "$samples/sample.tvd"
check "a missing file" 1 "$tool" "$folder/none.tvd"
expect "missing" "none.tvd: No such file or directory"
check "a folder" 1 "$tool" --terms "$folder"
expect "folder" "Is a directory"
check "extract" 0 "$tool" --properties --extract "$folder" "$samples/sample_links.tvd"
[ "$(cat "$folder/property11.gif")" = GIF89a ] || { echo "FAILED: property file"; failures=$((failures + 1)); }
[ "$(ls "$folder" | grep -v '^out$')" = property11.gif ] || { echo "FAILED: left files"; ls "$folder"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "tvddump tool: all checks passed"
exit "$failures"
