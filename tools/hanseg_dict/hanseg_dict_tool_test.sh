#!/usr/bin/env bash
# Drives tvo-hanseg-dict end to end: its command lines and a lookup in the
# built GB dictionary.
#   hanseg_dict_tool_test.sh TVO-HANSEG-DICT HANSEG.DAT PATTERNS
set -u
tool=$1 dict=$2 patterns=$3
. "$(dirname "$0")/../testing/tool_test_lib.sh"
mkdir "$folder/dir" "$folder/out-dir"
word=$(printf '我们' | iconv -t GBK)

run_table "$tool" <<TABLE
help|0|commands (each has its own --help)|--help
command help|0|--min-freq N|build --help
version|0|^tvo-hanseg-dict [0-9]|--version
no command|2|missing COMMAND|
unknown command|2|unknown command 'grep'|grep x
a missing option|2|missing --unihan|build --words x --patterns y --out z
a bad frequency|2|--min-freq many: is not a whole number|build --min-freq many
lookup without words|2|missing WORD|lookup $dict
a missing dictionary|1|No such file or directory|dump $folder/none.dat
a word list that is a folder|1|cannot read $folder/dir: Is a directory|build --words $folder/dir --unihan /usr/share/unicode --patterns $patterns --out $folder/out-dir
found|0|^$word	|lookup $dict $word
not found|3|^zzz	not found|lookup $dict $word zzz
TABLE
check "nothing built from a folder" 1 test -e "$folder/out-dir/hanseg.dat"

[ "$failures" -eq 0 ] && echo "hanseg_dict tool: all checks passed"
exit "$failures"
