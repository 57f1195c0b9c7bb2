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
g="$folder/glossaries"
mkdir "$g"

check "compile the sample" 0 "$compile" "${phon[@]}" "$sample" -o "$g/eng-fra.tvd"
check "status without an index" 0 "$w2u" --folder "$g" status
expect "status" "index: none (out of date)"
check "find without an index" 1 "$w2u" --folder "$g" find "a dog" --click 3
expect "no index" "0xC0BB0023"
check "build without phonetic data" 1 "$w2u" --folder "$g" build
check "build" 0 "$w2u" --folder "$g" "${phon[@]}" build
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
check "find into German only" 0 "$w2u" --folder "$g" find "dog" --click 0 --langs 6
expect "filtered" "no glossary holds the word"
check "find a missing word" 0 "$w2u" --folder "$g" find "zzzq" --click 0
expect "missing" "no glossary holds the word"

if [ -e /usr/share/dictd/freedict-fra-eng.index ]; then
  printf '%s' 'test-only signature key, never for real files' >"$folder/pass"
  check "convert fra-eng" 0 "$freedict" --pass-file "$folder/pass" --uri 'freedict!fra-eng' \
    /usr/share/dictd/freedict-fra-eng "$folder/fra-eng.tvg"
  check "compile fra-eng" 0 "$compile" "${phon[@]}" "$folder/fra-eng.tvg" -o "$g/fra-eng.tvd"
  check "status after installing" 0 "$w2u" --folder "$g" status
  expect "out of date" "(out of date)"
  check "rebuild" 0 "$w2u" --folder "$g" "${phon[@]}" build
  expect "rebuild" "(2 glossaries"
  check "find a French word" 0 "$w2u" --folder "$g" find "de" --click 0
  expect "French" "freedict!fra-eng"
  check "exclude a glossary" 0 "$w2u" --folder "$g" find "de" --click 0 --exclude 'freedict!fra-eng'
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

[ "$failures" -eq 0 ] && echo "w2u tool: all checks passed"
