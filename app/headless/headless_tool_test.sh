#!/bin/bash
# talvero-headless end to end on a scratch shared folder, settings folder
# and private folder: two small compiled glossaries (testdata/en-fr.txt,
# fr-en.txt) are installed and recorded, the same version again is refused
# naming its relation, and lookups of a clicked word show the cut word and
# the offline reply (the clicked word's meaning, its selection in the first
# term, an expression before its word, a line holding "]]>"); then the
# command line's mistakes.
#   headless_tool_test.sh HEADLESS ENGINEKIT
headless=$1 kit=$2
here=$(dirname "$0")
. "$here/../../tools/testing/tool_test_lib.sh"
"$kit" home "$folder/kit" --sample "$here/testdata/en-fr.txt" --sample "$here/testdata/fr-en.txt" >/dev/null ||
  { echo "FAILED: no glossaries"; exit 1; }
export TVO_TALVERO_SHARED="$folder/shared" XDG_CONFIG_HOME="$folder/config" XDG_RUNTIME_DIR="$folder/run"
export XDG_STATE_HOME="$folder/state" LANGUAGE=fr:en XKB_DEFAULT_LAYOUT=fr,us
mkdir -p "$folder/run"
en="$folder/kit/glossaries/en-fr.tvd" fr="$folder/kit/glossaries/fr-en.tvd"

check "install both" 0 "$headless" install "$en" "$fr"
expect "the relation" "^relation: 0 (not installed)$"
expect "the progress" "^progress: 1000/1000$"
expect "en-fr recorded" '^recorded: sample!en-fr!frontend "English-French (sample)" language 1$'
expect "fr-en recorded" '^recorded: sample!fr-en!frontend "French-English (sample)" language 0$'
registry="$folder/shared/org.talvero.Talvero.plist"
[ "$(stat -c %a "$registry")" = 664 ] || { echo "FAILED: registry mode $(stat -c %a "$registry")"; failures=$((failures + 1)); }
grep -q "<key>sample!fr-en!frontend</key>" "$registry" || { echo "FAILED: fr-en not in the registry"; failures=$((failures + 1)); }
check "the same version again" 1 "$headless" install "$en"
expect "refused by its relation" "^refused: relation 4 (same version)$"
expect "the question answered by its default (keep)" "^alert: .*is installed already\.$"
head -c 300 "$en" > "$folder/truncated.tvd"
check "a truncated file, then the run goes on" 1 "$headless" install "$folder/truncated.tvd" "$en"
expect "the truncated file reported with its code" "^alert: .*truncated.tvd.* could not be installed (error 0x"
expect "the next file still asked about" "^alert: .*is installed already\.$"

check "a clicked word" 0 "$headless" lookup "house, garden!" --index 8 --offline-reply
expect "the cut word" "^field: garden$"
expect "the page's title" "^title: garden$"
expect "its meaning in the results" '^results: .*<div class="meaning">jardin</div>'
expect "the corrections offer" "Look for corrections"
expect "its selection" "<tvo:DisplayText>garden</tvo:DisplayText><tvo:TermLength>6</tvo:TermLength>"
check "a line holding ]]>" 0 "$headless" lookup "x]]>garden" --index 6 --offline-reply
expect "found through the quoted form" '<div class="meaning">jardin</div>'
expect "its selection cut from the line as passed" "<tvo:DisplayText>garden</tvo:DisplayText>"
check "index 0" 0 "$headless" lookup "house, garden!" --index 0
expect "the first word" "^field: house$"
check "no index" 3 "$headless" lookup "garden!?" --offline-reply
expect "the whole text, punctuation blanked" "^field: garden  $"
check "nothing found" 3 "$headless" lookup "zzyzx" --index 0
expect "the no-results page (corrections are refused)" "No results were found"
check "an expression" 0 "$headless" lookup "a house of worship" --index 3 --offline-reply
grep -o "TermText='[^']*'" "$folder/out" | head -1 | grep -q "house of worship" ||
  { echo "FAILED: the expression is not first"; cat "$folder/out"; failures=$((failures + 1)); }
expect "its length" "<tvo:TermLength>16</tvo:TermLength>"
expect "the expression in the field" "^field: house of worship$"
check "blanks only do nothing" 0 "$headless" lookup "   "
[ -s "$folder/out" ] && { echo "FAILED: output for blanks: $(cat "$folder/out")"; failures=$((failures + 1)); }

# With TVO_TEST_FREEDICT=1 (the optimised build sets it: the home takes a few
# seconds more) the same road runs on FreeDict eng-fra and fra-eng with
# hunspell's inflected forms, in a shared folder and settings of their own.
if [ "${TVO_TEST_FREEDICT:-}" = 1 ]; then
  "$kit" home "$folder/freedict" --glossary freedict:eng-fra --glossary freedict:fra-eng --inflections >/dev/null ||
    { echo "FAILED: no FreeDict glossaries"; exit 1; }
  export TVO_TALVERO_SHARED="$folder/fd-shared" XDG_CONFIG_HOME="$folder/fd-config" XDG_STATE_HOME="$folder/fd-state"
  check "install both FreeDict glossaries" 0 "$headless" install "$folder/freedict/glossaries/freedict-eng-fra.tvd" \
    "$folder/freedict/glossaries/freedict-fra-eng.tvd"
  expect "eng-fra recorded" '^recorded: FreeDict!freedict-eng-fra!eng-fra ".*" language 1$'
  expect "fra-eng recorded" '^recorded: FreeDict!freedict-fra-eng!fra-eng ".*" language 0$'
  check "a clicked word in FreeDict" 0 "$headless" lookup "house, garden!" --index 8 --offline-reply
  expect "its title" "^title: garden$"
  expect "its meaning" '<div class="meaning">jardin</div>'
  expect "its selection" "<tvo:DisplayText>garden</tvo:DisplayText><tvo:TermLength>6</tvo:TermLength>"
  check "an inflected word of an expression" 0 "$headless" lookup "two houses of worship" --index 6 --offline-reply
  grep -o "TermText='[^']*'" "$folder/out" | head -1 | grep -q "^TermText='house of worship'$" ||
    { echo "FAILED: the expression is not first"; cat "$folder/out"; failures=$((failures + 1)); }
  expect "the words of the line it covers" "^field: houses of worship$"
  expect "then the clicked word's base form" '<span class="text">house</span>'
fi

check "help" 0 "$headless" --help
expect "help names install" "^  install FILE"
check_cases "$headless" \
  "no command|2||COMMAND" \
  "unknown command|2|frobnicate x|unknown command" \
  "lookup without text|2|lookup|ARG" \
  "bad index|2|lookup x --index -2|not a click index" \
  "index with install|2|install x --index 3|go with lookup only"
exit $((failures > 0))
