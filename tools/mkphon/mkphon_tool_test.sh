#!/usr/bin/env bash
# Drives tvo-mkphon and tvo-phonkey end to end with the test-only key pair.
set -u
mkphon=$1
phonkey=$2
data=$4
. "$(dirname "$0")/../testing/tool_test_lib.sh"
read_test_key "$3"
printf 'test-only signature key, never for real files\n' >"$folder/pass"
printf '%s\n' "$test_key" >"$folder/key"

check "no pass phrase" 1 env -u TVO_STAMP_PASS_PHRASE "$mkphon" build "$data/phonetic_data.txt" "$folder/m.dat" --key "$folder/key"
check "nothing left behind" 1 test -e "$folder/m.dat"
check "wrong pass phrase" 1 env TVO_STAMP_PASS_PHRASE=wrong "$mkphon" build "$data/phonetic_data.txt" "$folder/m.dat" --key "$folder/key"
check "nothing left behind either" 1 test -e "$folder/m.dat.part"
check "build" 0 "$mkphon" build "$data/phonetic_data.txt" "$folder/m.dat" --key "$folder/key" --pass-file "$folder/pass"
check "list" 0 "$mkphon" list "$folder/m.dat" --key "$folder/key"
grep -q '^language 0 english charset cp1252 keys phonet 1.2$' "$folder/out" || { echo "FAILED: listing"; cat "$folder/out"; failures=$((failures + 1)); }
grep -q '^language 7 russian charset cp1251 keys generic 1.0$' "$folder/out" || { echo "FAILED: listing generic"; failures=$((failures + 1)); }
grep -q '^charset iso8859-1$' "$folder/out" || { echo "FAILED: listing charsets"; failures=$((failures + 1)); }
check "list with the built-in key" 1 "$mkphon" list "$folder/m.dat"
check "keys from the file" 0 "$phonkey" --data "$folder/m.dat" --key "$folder/key" --lang 0 knight Phone
[ "$(cat "$folder/out")" = "$(printf 'knight\tNT\nPhone\tFN')" ] || { echo "FAILED: keys"; cat "$folder/out"; failures=$((failures + 1)); }
check "keys from plain texts" 0 "$phonkey" --config "$data/german.conf" --charset "$data/charsets/cp1252.dat" --rules "$data/german.rules" Straße
[ "$(cat "$folder/out")" = "$(printf 'Straße\tXTRS')" ] || { echo "FAILED: plain keys"; cat "$folder/out"; failures=$((failures + 1)); }
check "a word outside the charset" 1 "$phonkey" --data "$folder/m.dat" --key "$folder/key" --lang 0 "日本"
check "an unavailable language" 1 "$phonkey" --data "$folder/m.dat" --key "$folder/key" --lang 8 x
# The command lines: status, and what the output says.
mkdir "$folder/dir"
run_table "$mkphon" <<TABLE
help|0|commands (each has its own --help)|--help
command help|0|--pass-file FILE|build --help
version|0|^tvo-mkphon [0-9]|--version
no command|2|missing COMMAND|
unknown command|2|unknown command 'make'|make x y
no output|2|missing OUTPUT|build $data/phonetic_data.txt
pass phrase on list|2|unknown option --pass-file|list $folder/m.dat --pass-file $folder/pass
a folder as manifest|1|dir: Is a directory|build $folder/dir $folder/d.dat --key $folder/key --pass-file $folder/pass
a missing key file|1|nokey: No such file or directory|list $folder/m.dat --key $folder/nokey
an output in a missing folder|1|none/m.dat": No such file or directory|build $data/phonetic_data.txt $folder/none/m.dat --key $folder/key --pass-file $folder/pass
TABLE
run_table "$phonkey" <<TABLE
phonkey help|0|languages (number, code, name)|--help
phonkey version|0|^tvo-phonkey [0-9]|--version
phonkey without words|2|missing WORD|--data $folder/m.dat --lang 0
phonkey both sources|2|give one of --data and --config|--data $folder/m.dat --config x --lang 0 w
phonkey unknown language|2|--lang klingon: is not a language|--data $folder/m.dat --lang klingon w
phonkey a folder as data|1|dir: Is a directory|--data $folder/dir --lang 0 w
phonkey language by name|0|knight	NT|--data $folder/m.dat --key $folder/key --lang English knight
phonkey language by code|0|knight	NT|--data $folder/m.dat --key $folder/key -l en knight
TABLE
check "nothing built from a folder" 1 test -e "$folder/d.dat"
printf 'X' | dd of="$folder/m.dat" bs=1 seek=40 conv=notrunc status=none
check "list a changed file" 1 "$mkphon" list "$folder/m.dat" --key "$folder/key"
printf 'language 0 missing.conf\n' >"$folder/bad.txt"
check "manifest naming a missing text" 1 "$mkphon" build "$folder/bad.txt" "$folder/n.dat" --key "$folder/key" --pass-file "$folder/pass"


[ "$failures" -eq 0 ] && echo "mkphon tool: all checks passed"
exit "$failures"
