#!/usr/bin/env bash
# tvo-jpwords's command line: the eight lists from a small made-up SKK
# dictionary (from a file or standard input), a summary that counts the
# malformed lines, and a wrong command line or an unusable file refused.
set -u
tool=$1
. "$(dirname "$0")/../testing/tool_test_lib.sh"

printf ';; okuri-nasi entries.\nねこ /猫;animal/寝子/\nいぬ /犬/\nこわれた\n' | iconv -f UTF-8 -t EUC-JP >"$folder/dict"
mkdir "$folder/lists" "$folder/stdin"
check "a dictionary" 0 "$tool" "$folder/dict" --out "$folder/lists"
expect "a dictionary" "2 entries; words of 1 to 8 characters: 2 3 0 0 0 0 0 0; 1 malformed lines skipped"
[ "$(cat "$folder/lists/jpWord1.bin")" = "$(printf '犬\n猫')" ] || { echo "FAILED: jpWord1.bin"; failures=$((failures + 1)); }
[ "$(cat "$folder/lists/jpWord2.bin")" = "$(printf 'いぬ\nねこ\n寝子')" ] || { echo "FAILED: jpWord2.bin"; failures=$((failures + 1)); }
[ -f "$folder/lists/jpWord8.bin" ] && [ ! -s "$folder/lists/jpWord8.bin" ] || { echo "FAILED: jpWord8.bin"; failures=$((failures + 1)); }
"$tool" - --out "$folder/stdin" <"$folder/dict" 2>/dev/null
diff -r "$folder/lists" "$folder/stdin" >/dev/null || { echo "FAILED: - reads standard input"; failures=$((failures + 1)); }

printf ';; okuri-ari entries.\nかえr /帰/\n' | iconv -f UTF-8 -t EUC-JP >"$folder/ari"
mkdir "$folder/dir"
touch "$folder/file"
# what | expected status | arguments | what the output must hold
check_cases "$tool" \
  "help|0|--help|^usage: tvo-jpwords" \
  "version|0|--version|^tvo-jpwords " \
  "no arguments|2||Try 'tvo-jpwords --help'" \
  "no out|2|$folder/dict|--out is required" \
  "missing dictionary|1|$folder/none --out $folder/dir|none: No such file or directory" \
  "dictionary a folder|1|$folder/dir --out $folder/dir|dir: Is a directory" \
  "missing out|1|$folder/dict --out $folder/nowhere|nowhere: No such file or directory" \
  "out a file|1|$folder/dict --out $folder/file|file: Not a directory" \
  "no okuri-nasi entries|1|$folder/ari --out $folder/dir|ari: no okuri-nasi entries"
[ -z "$(ls "$folder/dir")" ] || { echo "FAILED: a refused run wrote lists"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || exit 1
echo "jpwords command line: all passed"
