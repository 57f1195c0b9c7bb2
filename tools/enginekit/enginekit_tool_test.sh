#!/bin/bash
# tvo-enginekit end to end: a home made from the installed eng-fra and
# fra-eng dictionaries and the German sample passes tvo-engine config-check,
# tvo-lookup reads every glossary it holds, slices get URIs of their own, and
# the command line's mistakes are told apart.
#   enginekit_tool_test.sh ENGINEKIT ENGINE LOOKUP SAMPLE-DESCRIPTION
kit=$1 engine=$2 lookup=$3 sample=$4
. "$(dirname "$0")/../testing/tool_test_lib.sh"
export TVO_ENGINE_LOG="$folder/log/Talvero.log"
home="$folder/home"

check "make a home" 0 "$kit" home "$home" --glossary freedict:eng-fra --glossary freedict:fra-eng --sample "$sample"
expect "progress: phonetic data" "^stamping the phonetic data with the test key"
expect "progress: compiling" "^compiling $home/glossaries/freedict-fra-eng.tvd"
expect "summary" "CSConfig.xml: 3 glossaries$"

check "the home's configuration starts" 0 "$engine" config-check "$home/CSConfig.xml"
expect "absolute glossaries folder" "^glossaries folder: $home/glossaries/$"
expect "phonetic data" "^phonetic data file: $home/metaphone.dat$"
expect "dispatch folder" "^permanent dispatch folder: $home/dispatch/permanent/$"
expect "automatic glossary group" "^automatic glossary group: AUTO$"
expect "not shared" "^shared glossary folder: false$"
for f in glossaries temporary installation dispatch/temporary dispatch/permanent; do
  [ -d "$home/$f" ] || { echo "FAILED: no folder $f"; failures=$((failures + 1)); }
done
# Every file the configuration names is there.
grep -o '"/[^"]*"' "$home/CSConfig.xml" | tr -d '"' | while read -r path; do
  [ -e "$path" ] || { echo "FAILED: the configuration names $path, which is missing"; exit 1; }
done || failures=$((failures + 1))

check "lookup eng-fra" 0 "$lookup" --plain "$home/glossaries/freedict-eng-fra.tvd" house
expect "eng-fra definition" "maison"
check "lookup fra-eng" 0 "$lookup" --plain "$home/glossaries/freedict-fra-eng.tvd" maison
expect "fra-eng definition" "house"
check "lookup the sample" 0 "$lookup" --plain "$home/glossaries/de-en.tvd" Haus
expect "sample definition" "home"

grep -qx 'FreeDict!freedict-eng-fra!eng-fra,fr,1,QU,1,AUTO,1' "$home/classifications.txt" &&
  grep -qx 'FreeDict!freedict-fra-eng!fra-eng,en,1,QU,1' "$home/classifications.txt" ||
  { echo "FAILED: classifications"; cat "$home/classifications.txt"; failures=$((failures + 1)); }
grep -q $'^sample!de-en!demo\tDeutsch-Englisch (Beispiel)' "$home/better_names.txt" ||
  { echo "FAILED: better names"; cat "$home/better_names.txt"; failures=$((failures + 1)); }
grep -q '"Localised: French-English' "$home/localisation.xml" ||
  { echo "FAILED: localisation"; failures=$((failures + 1)); }
cmp -s "$home/common_words.txt" "$(dirname "$0")/../../engine/linguistics/morphology/data/common_words.txt" ||
  { echo "FAILED: common words"; failures=$((failures + 1)); }

# Slices: a shortened dictionary and two parts of it, each its own glossary.
check "a home of slices" 0 "$kit" home "$folder/slices" --glossary freedict:eng-fra:40 --many 2 --shared
expect "three glossaries" "CSConfig.xml: 3 glossaries$"
check "slices configuration" 0 "$engine" config-check "$folder/slices/CSConfig.xml"
expect "shared" "^shared glossary folder: true$"
[ "$(cut -d, -f1 "$folder/slices/classifications.txt" | sort -u | wc -l)" -eq 3 ] ||
  { echo "FAILED: slices share a URI"; cat "$folder/slices/classifications.txt"; failures=$((failures + 1)); }
first_word=$(grep -v '^00' /usr/share/dictd/freedict-eng-fra.index | grep '^[a-z]' | head -1 | cut -f1)
check "the first part holds the first word" 0 "$lookup" --plain "$folder/slices/glossaries/freedict-eng-fra-part-1.tvd" "$first_word"
check "the shortened one lacks late words" 3 "$lookup" --plain "$folder/slices/glossaries/freedict-eng-fra-40.tvd" zoo

touch "$folder/file"
run_table "$kit" <<ROWS
help|0|freedict:PAIR\[:N\]|home --help
top-level help|0|home DIR|--help
version|0|^tvo-enginekit |--version
no arguments|2|Try '.*--help'|
no folder|2|Try '.*--help'|home
unknown command|2|unknown command|start "$folder/x"
count 0|2|not a number of entries above 0|home "$folder/x" --glossary freedict:eng-fra:0
count not a number|2|not a number of entries above 0|home "$folder/x" --glossary freedict:eng-fra:5x
not a pair|2|not a dictionary pair|home "$folder/x" --glossary freedict:../../etc
dictionary not installed|1|freedict-xxx-yyy.index: No such file or directory|home "$folder/x" --glossary freedict:xxx-yyy
missing glossary file|1|nothing.tvg|home "$folder/x" --glossary "$folder/nothing.tvg"
missing sample|1|nothing.txt: No such file or directory|home "$folder/x" --sample "$folder/nothing.txt"
home is a file|1|file: Not a directory|home "$folder/file"
home below a file|1|file/home: Not a directory|home "$folder/file/home"
nothing made for a missing input|1|No such file|home "$folder/none" --sample "$folder/nothing.txt"
ROWS
[ -e "$folder/none" ] && { echo "FAILED: a home was begun for a missing input"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ]
