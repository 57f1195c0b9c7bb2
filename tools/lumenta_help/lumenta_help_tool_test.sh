#!/usr/bin/env bash
# tvo-lumenta-help's command line: a one-page PDF in a language, and a
# wrong command line or an unwritable file refused.
set -u
tool=$1
. "$(dirname "$0")/../testing/tool_test_lib.sh"

check "english" 0 "$tool" --out "$folder/help.pdf"
[ "$(head -c 5 "$folder/help.pdf")" = "%PDF-" ] || { echo "FAILED: not a PDF"; failures=$((failures + 1)); }
grep -aq '/Count 1' "$folder/help.pdf" || { echo "FAILED: not one page"; failures=$((failures + 1)); }
check "another language" 0 "$tool" --out "$folder/aide.pdf" --lang 4
[ "$(head -c 5 "$folder/aide.pdf")" = "%PDF-" ] || { echo "FAILED: --lang 4: not a PDF"; failures=$((failures + 1)); }
check_cases "$tool" \
  "help|0|--help|^usage: tvo-lumenta-help" \
  "version|0|--version|^tvo-lumenta-help " \
  "no out|2||--out is required" \
  "language out of range|2|--out $folder/x.pdf --lang 10|lang" \
  "unwritable|1|--out $folder/nowhere/help.pdf|nowhere"
[ "$failures" -eq 0 ] || exit 1
echo "lumenta-help command line: all passed"
