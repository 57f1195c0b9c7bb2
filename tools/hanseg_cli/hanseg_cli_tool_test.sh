#!/usr/bin/env bash
# Drives tvo-hanseg-cli end to end with the dictionaries beside the libraries.
#   hanseg_cli_tool_test.sh TVO-HANSEG-CLI TESTDATA
set -u
cli=$1 data=$2
. "$(dirname "$0")/../testing/tool_test_lib.sh"
export LC_ALL=C.UTF-8

expect() {  # expect <what> <pattern>: the last output holds the pattern
  grep -q -- "$2" "$folder/out" || { echo "FAILED: $1: no '$2'"; cat "$folder/out"; failures=$((failures + 1)); }
}
same() {  # same <what> <expected>: the last output is exactly this
  [ "$(cat "$folder/out")" = "$2" ] || { echo "FAILED: $1:"; cat "$folder/out"; echo "expected: $2"; failures=$((failures + 1)); }
}

printf '我们今天在北京。\n' >"$folder/utf8.txt"
printf '我們今天在台北。' | iconv -t BIG5 >"$folder/big5.txt"
printf 'ab\xe4\xb8\xad\xff\n' >"$folder/bad.txt"
mkdir "$folder/empty"

# The command line: status, and what the output says.
run_table "$cli" <<TABLE
help|0|words-only|--help
help names what is left out|0|particles|-h
version|0|^tvo-hanseg-cli [0-9]|--version
no file|2|missing FILE|
unknown option|2|unknown option --fast|--fast x
two segmenters|2|cannot go together|--gb --big5 x
unknown encoding|2|--encoding latin1|--encoding latin1 x
missing file|1|nope.txt: No such file or directory|$folder/nope.txt
folder|1|empty: Is a directory|$folder/empty
invalid UTF-8|1|bad.txt: not valid UTF-8 at byte offset 5|$folder/bad.txt
GBK read as UTF-8|1|not valid UTF-8 at byte offset 14|$data/sample_gb.txt
not GBK|1|not valid GBK at byte offset 4|--gb $folder/bad.txt
no dictionaries|1|cannot open the dictionaries in $folder/empty|--dict $folder/empty $folder/utf8.txt
TABLE

check "no encoding in a plain locale" 2 env LC_ALL=C "$cli" "$folder/utf8.txt"
expect "no encoding in a plain locale" "name the input's with --encoding"
"$cli" --help 2>/dev/null | grep -q '^usage: tvo-hanseg-cli' || { echo "FAILED: help on standard output"; failures=$((failures + 1)); }

# The whole input split, punctuation and left-out particles included.
check "UTF-8 by the locale" 0 "$cli" "$folder/utf8.txt"
same "UTF-8 by the locale" "我们 / 今天 / 在 / 北京 / 。"
check "words only" 0 "$cli" --words-only "$folder/utf8.txt"
same "words only" "我们 / 今天 / 在 / 北京"
printf '我的书😀好了\n\n' >"$folder/mixed.txt"
check "standard input" 0 bash -c '"$1" - <"$2"' _ "$cli" "$folder/mixed.txt"
same "standard input" "$(printf '我 / 的 / 书 / 😀 / 好 / 了\n')"
check "GBK" 0 "$cli" --gb "$data/sample_gb.txt"
[ "$(iconv -f GBK "$folder/out")" = "$(printf 'hello, / world. / 我们 / 今天 / 在 / 北京 / 。\n2008年12月 / 起')" ] ||
  { echo "FAILED: GBK words"; failures=$((failures + 1)); }
check "Big5" 0 "$cli" --big5 "$folder/big5.txt"
[ "$(iconv -f BIG5 "$folder/out")" = "我們 / 今天 / 在 / 台北 / 。" ] || { echo "FAILED: Big5 words"; failures=$((failures + 1)); }
check "traditional text in UTF-8" 0 "$cli" --big5 -e utf-8 <(iconv -f BIG5 "$folder/big5.txt")
same "traditional text in UTF-8" "我們 / 今天 / 在 / 台北 / 。"

[ "$failures" -eq 0 ] && echo "hanseg_cli tool: all checks passed"
exit "$failures"
