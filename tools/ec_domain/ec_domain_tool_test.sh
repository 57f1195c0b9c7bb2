#!/usr/bin/env bash
# Drives tvo-ec-domain's command line: it computes only when told where the
# header goes, writes it whole, and checks a header against what it computes.
#   ec_domain_tool_test.sh TVO-EC-DOMAIN COMMITTED-HEADER
set -u
tool=$1 committed=$2
. "$(dirname "$0")/../testing/tool_test_lib.sh"

check "no arguments" 2 "$tool"
expect "no arguments" "Try 'tvo-ec-domain --help'"
[ "$(head -c 1 "$folder/out")" = "#" ] && { echo "FAILED: wrote the header without being asked"; failures=$((failures + 1)); }
check "both forms at once" 2 "$tool" --check "$committed" "$folder/x.h"
check "help" 0 "$tool" --help
expect "help" "--check FILE"
check "check a missing file" 1 "$tool" --check "$folder/none.h"
expect "missing" "none.h: No such file or directory"
check "write the header" 0 "$tool" "$folder/params.h"
check "it is the committed one" 0 cmp "$folder/params.h" "$committed"
check "to standard output" 0 bash -c '"$0" - | cmp -s - "$1"' "$tool" "$committed"
printf '#pragma once\n' >"$folder/other.h"
check "check a different header" 1 "$tool" --check "$folder/other.h"
expect "differs" "other.h: the committed domain parameters differ"
check "write into a missing folder" 1 "$tool" "$folder/none/params.h"

[ "$failures" -eq 0 ] && echo "ec-domain tool: all checks passed"
exit "$failures"
