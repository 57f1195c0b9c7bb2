#!/bin/bash
# Builds a word list from a small source, lists it, looks every word up
# through the library and spell-checks misreadings; then the command line
# and unusable files.
set -euo pipefail
tool="$1"
. "$(dirname "$0")/../testing/tool_test_lib.sh"
dir=$folder

# Out of order, with a word equal to another but for case, words of other
# letters and a blank line.
printf 'the\nCat\ncat\ncity\ncafé\nx-ray\n\nhome\nAbout\nrun\n' >"$dir/source.txt"
"$tool" build "$dir/dict.dat" --source "$dir/source.txt" 2>"$dir/build.log"
grep -q "6 words written" "$dir/build.log" || { cat "$dir/build.log"; exit 1; }
grep -q "2 not of ASCII letters, 1 equal to another but for case" "$dir/build.log"
printf 'About 0\ncat 0\ncity 0\nhome 0\nrun 0\nthe 0\n-1\n' | cmp - "$dir/dict.dat"
"$tool" dump --list "$dir/dict.dat" >"$dir/dump.txt"
printf 'About\ncat\ncity\nhome\nrun\nthe\n' | cmp - "$dir/dump.txt"
# Every listed word is found, the first one too, in any case.
mapfile -t listed <"$dir/dump.txt"
"$tool" lookup --list "$dir/dict.dat" "${listed[@]}" ABOUT CAT >/dev/null
status=0; "$tool" lookup --list "$dir/dict.dat" cat dog >"$dir/miss.txt" || status=$?
test "$status" -eq 3
grep -qx "dog: not found" "$dir/miss.txt"
# Standard input in and out.
"$tool" build - --source - <"$dir/source.txt" 2>/dev/null | cmp - "$dir/dict.dat"
"$tool" dump --list - <"$dir/dict.dat" | cmp - "$dir/dump.txt"

# The spell check: a correct word, an inflection, a misread position, an
# unreadable one, and a word with no suggestion.
"$tool" check --list "$dir/dict.dat" cat cities "c[ea]t" "h?me" >"$dir/check.txt"
grep -qx "cat: correct" "$dir/check.txt"
grep -qx "cities: correct" "$dir/check.txt"
grep -qx "c\[ea\]t: cat 0.900" "$dir/check.txt"
grep -q "^h?me: home " "$dir/check.txt"
status=0; "$tool" check --list "$dir/dict.dat" q >"$dir/none.txt" || status=$?
test "$status" -eq 3
grep -qx "q: no suggestion" "$dir/none.txt"

# A list out of order is refused, as the library refuses it.
printf 'dog 0\ncat 0\n' >"$dir/disorder.dat"
status=0; "$tool" dump --list "$dir/disorder.dat" >/dev/null 2>"$dir/err.txt" || status=$?
test "$status" -eq 1
grep -q 'line 2: "cat" is out of order' "$dir/err.txt"

# Past the limits nothing is written.
set +e
head -c 40 /dev/zero | tr '\0' a >"$dir/long.txt"
echo >>"$dir/long.txt"
check "a word of 40 letters" 1 "$tool" build "$dir/x.dat" --source "$dir/long.txt"
expect "a word of 40 letters" "a word of 40 letters; the list takes at most 29"
awk 'BEGIN { for (i = 0; i < 56306; i++) { w = ""; v = i; for (k = 0; k < 4; k++) { w = sprintf("%c", 97 + v % 26) w; v = int(v / 26) } print w } }' >"$dir/many.txt"
check "too many words" 1 "$tool" build "$dir/x.dat" --source "$dir/many.txt"
expect "too many words" "56306 words; the list takes at most 56305"

# The command line and unusable files: what | expected status | arguments | what the output must hold
mkdir "$dir/folder"
check_cases "$tool" \
  "help|0|--help|^commands:" \
  "a command's help|0|check --help|^usage: tvo-spelldict check" \
  "version|0|--version|^tvo-spelldict " \
  "no command|2||missing COMMAND" \
  "unknown command|2|paint|unknown command 'paint'" \
  "build without output|2|build|missing OUT" \
  "lookup without words|2|lookup --list $dir/dict.dat|missing WORD" \
  "a bad check word|2|check --list $dir/dict.dat c[at|unclosed" \
  "dump a folder|1|dump --list $dir/folder|folder: Is a directory" \
  "lookup in a missing list|1|lookup --list $dir/none.dat cat|none.dat: No such file or directory" \
  "build from a folder|1|build $dir/x.dat --source $dir/folder|folder: Is a directory" \
  "build into a missing folder|1|build $dir/none/x.dat --source $dir/source.txt|No such file or directory"
[ "$failures" -eq 0 ] && [ ! -e "$dir/x.dat" ] || exit 1
echo "spelldict tool: ok"
