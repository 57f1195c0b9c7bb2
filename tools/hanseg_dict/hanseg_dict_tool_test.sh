#!/usr/bin/env bash
# Drives tvo-hanseg-dict end to end: its command lines, a lookup in the
# built GB dictionary, and a small dictionary built, exported as a glossary,
# compiled and segmented against with tvo-lex.
#   hanseg_dict_tool_test.sh TVO-HANSEG-DICT HANSEG.DAT PATTERNS COMPILE LEX PHONETIC.dat KEY-HEADER
set -u
tool=$1 dict=$2 patterns=$3 compile=$4 lex=$5 phonetic=$6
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
export without an output|2|missing OUTPUT|export $dict
export of a missing dictionary|1|none.dat: No such file or directory|export $folder/none.dat $folder/x.tvg
export with a bad code page|2|--code-page|export --code-page latin1 $dict $folder/x.tvg
TABLE
check "nothing built from a folder" 1 test -e "$folder/out-dir/hanseg.dat"

# A dictionary of five words and two characters' Unihan data, exported and
# compiled: a click in an unspaced line gives the glossary's words over it.
read_test_key "$7"
printf '%s\n' "$test_key" >"$folder/key"
export XDG_DATA_HOME="$folder/data"
unset TVO_TVG_PASS_PHRASE
mkdir "$folder/small" "$folder/unihan"
printf 'U+4E2D\tkMandarin\tzhōng\nU+4E2D\tkDefinition\tcentral; center, middle\n' >"$folder/unihan/Unihan_Readings.txt"
printf 'U+4E2D\tkTraditionalVariant\tU+4E2D\n' >"$folder/unihan/Unihan_Variants.txt"
bzip2 "$folder/unihan/"*.txt
printf '中文 100 nz\n中 90 f\n发明 50 v\n人民 80 n\n美丽 30 a\n' >"$folder/words.txt"
check "build a small dictionary" 0 "$tool" build --words "$folder/words.txt" --unihan "$folder/unihan" \
  --patterns "$patterns" --out "$folder/small"
check "export" 0 "$tool" export "$folder/small/hanseg.dat" "$folder/zh.tvg"
expect "summary" "words with .* definitions (0 meaning lines without a part of speech left out); URI hanseg!zhs-en!glossary"
check "compile" 0 "$compile" --phonetic-data "$phonetic" --stamp-key "$folder/key" -o "$folder/zh.tvd" "$folder/zh.tvg"
check "segment" 0 "$lex" -g "$folder/zh.tvd" --lang zhs --click 0 "中文人民发明美丽"
expect "the word over the click" "^  中文	.*from 0	to 1	"
expect "the character" "^  中	.*from 0	to 0	"
check "segment further on" 0 "$lex" -g "$folder/zh.tvd" --lang zhs --click 7 "中文人民发明美丽"
expect "the last word" "^  美丽	.*from 6	to 7	"

[ "$failures" -eq 0 ] && echo "hanseg_dict tool: all checks passed"
exit "$failures"
