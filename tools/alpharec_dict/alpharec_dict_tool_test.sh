#!/bin/bash
# Builds a dictionary from the test word list, lists it, looks words up and
# checks that a damaged file is refused.
set -euo pipefail
tool="$1"
words="$2"
. "$(dirname "$0")/../testing/tool_test_lib.sh"
dir=$folder

"$tool" build "$dir/dict.dat" --list "$words" 2>"$dir/build.log"
grep -q "25 words written" "$dir/build.log" || { cat "$dir/build.log"; exit 1; }
"$tool" dump "$dir/dict.dat" >"$dir/dump.txt"
test "$(wc -l <"$dir/dump.txt")" -eq 25
# Every listed word is found; capitals find the small-letter entry.
mapfile -t listed <"$dir/dump.txt"
"$tool" lookup "$dir/dict.dat" "${listed[@]}" ΤΟΥ EXAMPLE >/dev/null
# Latin and Greek letters never fold into each other; a missing word is not found.
if "$tool" lookup "$dir/dict.dat" kai >"$dir/miss.txt"; then exit 1; fi
grep -q "not found" "$dir/miss.txt"
# A truncated file is refused with a reason.
head -c 100 "$dir/dict.dat" >"$dir/short.dat"
if "$tool" dump "$dir/short.dat" 2>"$dir/err.txt"; then exit 1; fi
grep -q "not a dictionary" "$dir/err.txt"
# A word list and a dictionary from standard input; a miss is status 3.
"$tool" build - --list - <"$words" >"$dir/stdin.dat" 2>/dev/null
cmp -s "$dir/dict.dat" "$dir/stdin.dat"
"$tool" dump - <"$dir/dict.dat" | cmp -s - "$dir/dump.txt"
status=0; "$tool" lookup "$dir/dict.dat" kai >/dev/null || status=$?
test "$status" -eq 3

# The Russian build: small letters, yo also as ye, Latin words with capitals
# left out; capitals and yo are found by their small forms.
printf 'Счёт\nот\nDA\ninfo\n' >"$dir/ru.txt"
"$tool" build "$dir/ru.dat" --build russian --list "$dir/ru.txt" 2>"$dir/ru.log"
grep -q "4 words written" "$dir/ru.log" || { cat "$dir/ru.log"; exit 1; }
"$tool" dump "$dir/ru.dat" --build russian >"$dir/ru_dump.txt"
grep -qx "счет" "$dir/ru_dump.txt" && grep -qx "счёт" "$dir/ru_dump.txt"
"$tool" lookup "$dir/ru.dat" --build russian СЧЁТ счет ОТ INFO >/dev/null
if "$tool" lookup "$dir/ru.dat" --build russian da >/dev/null; then exit 1; fi

# A Western European country's dictionary: small letters, the Latin-1
# capitals found by their small forms; a word with a letter the build has no
# class for (the ligature oe) is left out.
printf 'Größe\nÉté\nœuvre\n' >"$dir/de.txt"
"$tool" build "$dir/de.dat" --build western --list "$dir/de.txt" 2>"$dir/de.log"
grep -q "2 words written" "$dir/de.log" || { cat "$dir/de.log"; exit 1; }
"$tool" dump "$dir/de.dat" --build western >"$dir/de_dump.txt"
grep -qx "größe" "$dir/de_dump.txt" && grep -qx "été" "$dir/de_dump.txt"
"$tool" lookup "$dir/de.dat" --build western GRÖßE ÉTÉ >/dev/null
# Its spell check: a found word as it is (0), a look-alike read for a letter
# corrected (2: candidates), a word too far from any left (-1).
printf 'été\nGrößc\nxyzzy\n' | "$tool" spell "$dir/de.dat" --build western >"$dir/de_spell.txt"
printf 'été\t0\nGröße\t2\nxyzzy\t-1\n' | cmp - "$dir/de_spell.txt" || { cat "$dir/de_spell.txt"; exit 1; }

# The command line and unusable files: what | expected status | arguments | what the output must hold
mkdir "$dir/folder"
set +e
check_cases "$tool" \
  "help|0|--help|^commands:" \
  "a command's help|0|build --help|^usage: tvo-alpharec-dict build" \
  "version|0|--version|^tvo-alpharec-dict " \
  "no command|2||missing COMMAND" \
  "unknown command|2|paint|unknown command 'paint'" \
  "build without output|2|build|missing OUT.dat" \
  "a bad build option|2|build $dir/x.dat --words $words|unknown option --words" \
  "lookup without words|2|lookup $dir/dict.dat|missing WORD" \
  "dump a folder|1|dump $dir/folder|folder: Is a directory" \
  "lookup in a folder|1|lookup $dir/folder kai|folder: Is a directory" \
  "spell with a folder|1|spell $dir/folder|folder: Is a directory" \
  "build from a folder|1|build $dir/x.dat --list $dir/folder|folder: Is a directory" \
  "build from a missing list|1|build-english $dir/x.dat --list $dir/none.txt|none.txt: No such file or directory" \
  "build into a folder|1|build $dir/folder --list $words|Is a directory" \
  "build into a missing folder|1|build $dir/none/x.dat --list $words|No such file or directory"
[ "$failures" -eq 0 ] && [ ! -e "$dir/x.dat" ] || exit 1
echo "alpharec_dict tool: ok"
