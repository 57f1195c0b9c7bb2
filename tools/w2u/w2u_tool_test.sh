#!/usr/bin/env bash
# Drives tvo-w2u end to end over a folder of compiled FreeDict glossaries:
# the English-French sample, and French-English made from the Debian
# package when it is installed.
#   w2u_tool_test.sh TVO-W2U TVO-COMPILE TVO-FREEDICT2TVG SAMPLE.tvg PHONETIC.dat KEY-HEADER
set -u
w2u=$1 compile=$2 freedict=$3 sample=$4 phonetic=$5
. "$(dirname "$0")/../testing/tool_test_lib.sh"
read_test_key "$6"
printf '%s\n' "$test_key" >"$folder/key"
phon=(--phonetic-data "$phonetic" --stamp-key "$folder/key")
# The public key of another pass phrase: the test data does not verify against it.
printf '%s\n' a1de89ae8545bcb2841530fe67b57a5671308469b900cffa1d96a829e6070970 >"$folder/other-key"
g="$folder/glossaries"
mkdir "$g"

check "compile the sample" 0 "$compile" "${phon[@]}" "$sample" -o "$g/eng-fra.tvd"
check "status without an index" 0 "$w2u" --folder "$g" status
expect "status" "index: none (out of date)"
check "find without an index" 1 "$w2u" --folder "$g" find "a dog" --click 3
expect "no index" "0xC0BB0023 Failed to access non-persistent glossary. (URI: [^%)]"
grep -q '%' "$folder/out" && { echo "FAILED: a bare placeholder"; cat "$folder/out"; failures=$((failures + 1)); }
check "build with missing phonetic data" 1 "$w2u" --folder "$g" --phonetic-data "$folder/none.dat" build
expect "missing data" "none.dat: No such file or directory"
check "build with another key" 1 "$w2u" --folder "$g" --phonetic-data "$phonetic" --stamp-key "$folder/other-key" build
expect "another key" "Phonetic data is unavailable"
[ -e "$g/w2u.tvd" ] && { echo "FAILED: a failed build left an index"; failures=$((failures + 1)); }
# Without flags the phonetic data and its key are the build tree's.
check "build" 0 "$w2u" --folder "$g" build
expect "build" "index built: $g/w2u.tvd (1 glossaries"
check "build again" 0 "$w2u" --folder "$g" "${phon[@]}" build
expect "build again" "the index is up to date"
check "find a word" 0 "$w2u" --folder "$g" find "a big dog barks" --click 6
expect "found" "English-French FreeDict"
expect "context" "context: 6-8"
check "find an expression" 0 "$w2u" --folder "$g" find "a house of worship" --click 3
expect "expression length" $'\t16\t'
check "find into French" 0 "$w2u" --folder "$g" find "dog" --click 0 --langs 1
expect "French" "English-French FreeDict"
for french in fr French FRENCH 6,fr; do
  check "find into $french" 0 "$w2u" --folder "$g" find "dog" --click 0 --langs "$french"
  expect "$french" "English-French FreeDict"
done
check "find into German only" 3 "$w2u" --folder "$g" find "dog" --click 0 --langs de
expect "filtered" "no glossary holds the word"
check "find a missing word" 3 "$w2u" --folder "$g" find "zzzq" --click 0
expect "missing" "no glossary holds the word"

if [ -e /usr/share/dictd/freedict-fra-eng.index ]; then
  printf '%s' 'test-only signature key, never for real files' >"$folder/pass"
  # Without inflected forms: the index needs the headwords only, and the
  # hunspell expansion would make most of this test's time.
  check "convert fra-eng" 0 "$freedict" --pass-file "$folder/pass" --uri 'freedict!fra-eng' --inflections none \
    /usr/share/dictd/freedict-fra-eng "$folder/fra-eng.tvg"
  check "compile fra-eng" 0 "$compile" "${phon[@]}" "$folder/fra-eng.tvg" -o "$g/fra-eng.tvd"
  check "status after installing" 0 "$w2u" --folder "$g" status
  expect "out of date" "(out of date)"
  check "rebuild" 0 "$w2u" --folder "$g" "${phon[@]}" build
  expect "rebuild" "(2 glossaries"
  check "find a French word" 0 "$w2u" --folder "$g" find "de" --click 0
  expect "French" "freedict!fra-eng"
  check "exclude a glossary" 3 "$w2u" --folder "$g" find "de" --click 0 --exclude 'freedict!fra-eng'
  expect "excluded" "no glossary holds the word"
  check "the URI is a term" 0 "$w2u" --folder "$g" find "freedict!fra-eng" --click 2
  expect "URI" "freedict!fra-eng"
else
  echo "dict-freedict-fra-eng is not installed: French-English checks skipped"
fi

printf 'not a glossary\n' >"$g/broken.tvd"
check "a broken file is not installed" 0 "$w2u" --folder "$g" status
expect "broken" "broken.tvd is not installed"
check "bad usage" 2 "$w2u" --folder "$g" find "dog"
check "bad click" 2 "$w2u" --folder "$g" find "dog" --click -1
check "bad languages" 2 "$w2u" --folder "$g" find "dog" --click 0 --langs 1,x
check "an unknown language" 2 "$w2u" --folder "$g" find "dog" --click 0 --langs Klingon
check "options of another command" 2 "$w2u" --folder "$g" --click 0 status
check "no arguments" 2 "$w2u"
expect "no arguments" "Try 'tvo-w2u --help'"
check "unknown command" 2 "$w2u" --folder "$g" rebuild
for command in build status "find dog --click 0"; do
  # shellcheck disable=SC2086 # the command's words
  check "$command in a missing folder" 1 "$w2u" --folder "$folder/nonexistent" $command
  expect "$command in a missing folder" "nonexistent: No such file or directory"
  # shellcheck disable=SC2086
  check "$command in a file" 1 "$w2u" --folder "$g/eng-fra.tvd" $command
  expect "$command in a file" "eng-fra.tvd: Not a directory"
done
[ -e "$folder/nonexistent" ] && { echo "FAILED: the missing folder was made"; failures=$((failures + 1)); }
check "help" 0 "$w2u" --help
expect "help lists languages" "fr=1 French"
expect "help names the default data" "metaphone.dat"
check "version" 0 "$w2u" --version

[ "$failures" -eq 0 ] && echo "w2u tool: all checks passed"
