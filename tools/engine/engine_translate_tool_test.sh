#!/bin/bash
# tvo-engine translate end to end, on an engine home of FreeDict eng-fra and
# fra-eng (headwords only) and a small Greek-English glossary of the maker's
# own (testdata/el-en.txt): each case's summary equals its golden reply in
# testdata/translate_golden.txt, then exit statuses and the command line's
# mistakes. TVO_WRITE_GOLDEN=1 rewrites the golden file from this run.
# With TVO_TEST_INFLECTIONS=1 (the optimised build sets it; the home takes a
# few seconds more) the home gets hunspell's inflected forms and the cases of
# testdata/translate_inflected_golden.txt run too.
#   engine_translate_tool_test.sh ENGINE ENGINEKIT
engine=$1 kit=$2
here=$(dirname "$0")
. "$here/../testing/tool_test_lib.sh"
export TVO_ENGINE_LOG="$folder/log/Talvero.log"
home="$folder/home"
extra=()
[ "${TVO_TEST_INFLECTIONS:-}" = 1 ] && extra=(--inflections)
"$kit" home "$home" --glossary freedict:eng-fra --glossary freedict:fra-eng --sample "$here/testdata/el-en.txt" \
  "${extra[@]}" >/dev/null ||
  { echo "FAILED: no engine home"; exit 1; }
cfg="$home/CSConfig.xml"
en='FreeDict!freedict-eng-fra!eng-fra'
fr='FreeDict!freedict-fra-eng!fra-eng'
el='sample!el-en!maker'
decomposed=$'cafe\xCC\x81 house'

# Each case: its title line, then the summary the tool prints.
run_case() {  # run_case TITLE ARGS...
  local title=$1
  shift
  echo "== $title"
  "$engine" translate "$cfg" "$@" 2>&1
  echo "exit $?"
}

golden_cases() {
  run_case "an expression around the click, its word as well" --text "two house of worship" --click 5 --glossary "$en"
  run_case "a decomposed accent before the click: positions in the line as sent" --text "$decomposed" --click 7 \
    --glossary "$en"
  run_case "headers for a listed version that is not the installed one" --text "house" --click 0 --glossary "$en:3"
  run_case "TranslateAll: every installed glossary, headers for each" --type TranslateAll --text "house" --click 0
  run_case "a French word against fra-eng" --text "un cheval blanc" --click 4 --glossary "$fr" --glossary "$en"
  run_case "a click past the end of the line" --text "house" --click 40 --glossary "$en" --glossary "$fr"
  run_case "a candidate" --text "" --candidate "house:0:5:7" --glossary "$en"
  run_case "a free client outside its countries" --text "house" --client "17:5.1.2:de" --glossary "$en"
  run_case "a Greek word against the Greek glossary" --text "το σπίτι" --click 4 --glossary "$el"
  run_case "a Latin word against the Greek glossary: refused by the charset filter" --text "house" --click 0 \
    --glossary "$el" --glossary "$en"
  run_case "a Greek word with eng-fra as cross glossary" --text "σπίτι" --click 0 --glossary "$el:-1:$en"
}

inflected_cases() {
  run_case "houses: the base form and the expression" --text "two houses of worship" --click 6 --glossary "$en"
  run_case "chevaux reaches cheval" --text "les chevaux" --click 5 --glossary "$fr"
  run_case "took reaches take" --text "he took it" --click 4 --glossary "$en"
}

compare() {  # compare GOLDEN-FILE CASES-FUNCTION
  "$2" >"$folder/got"
  if [ "${TVO_WRITE_GOLDEN:-}" = 1 ]; then
    cp "$folder/got" "$1"
  elif ! diff -u "$1" "$folder/got"; then
    echo "FAILED: the replies differ from $1"
    failures=$((failures + 1))
  fi
}
compare "$here/testdata/translate_golden.txt" golden_cases
[ "${TVO_TEST_INFLECTIONS:-}" = 1 ] && compare "$here/testdata/translate_inflected_golden.txt" inflected_cases

check "--xml: the reply as sent" 0 "$engine" translate "$cfg" --text house --glossary "$en" --xml
expect "--xml" "^<DOM_ServerMessage>"
expect "--xml holds the result" "<CSI_ResultReply>"
# The free-text item: this host has no translation provider, so the reply
# holds the document translation's no-provider XML and the log says why.
check "free text without a provider" 0 "$engine" translate "$cfg" --text "the house is big" --click 4 \
  --glossary 'TVO!FullText!' --fulltext en:fr:translate
no_provider="    text: <?xml version='1.0' encoding='UTF-8'?><tvo:Glossary xmlns:tvo='urn:schemas-talvero-com:tvo' \
tvo:URI='TVO!FullText!'><tvo:SourceText>the house is big</tvo:SourceText><tvo:SourceLanguage>0</tvo:SourceLanguage>\
<tvo:TargetLanguage>1</tvo:TargetLanguage><tvo:ErrorCode>C0B600EA</tvo:ErrorCode><tvo:ErrorCodeForUI>00000002\
</tvo:ErrorCodeForUI></tvo:Glossary>"
grep -qxF -- "$no_provider" "$folder/out" ||
  { echo "FAILED: the free-text reply is not the no-provider XML"; cat "$folder/out"; failures=$((failures + 1)); }
grep -q "No ISO support provider for language translation from 0 to 1." "$TVO_ENGINE_LOG" ||
  { echo "FAILED: no no-provider line in the log"; failures=$((failures + 1)); }
check "free text, languages only" 0 "$engine" translate "$cfg" --text "the house" --click 4 \
  --glossary 'TVO!FullText!' --fulltext English:de
expect "languages only: no error" "<tvo:ErrorCode>00000000</tvo:ErrorCode>"
check "nothing found" 3 "$engine" translate "$cfg" --text "zzzz" --glossary "$en"
check "help" 0 "$engine" translate --help
expect "help names --candidate" "--candidate TEXT:CLICK:SCORE:ID"
check "the tool's help names translate" 0 "$engine" --help
expect "translate in the commands" "^  translate CFG"
check_cases "$engine" \
  "no text|2|translate $cfg --glossary x|--text is required" \
  "no configuration|2|translate --text house|CFG" \
  "bad click|2|translate $cfg --text house --click x|--click" \
  "bad version|2|translate $cfg --text house --glossary a:b|the version 'b' is not a whole number" \
  "bad candidate|2|translate $cfg --candidate a:b:c:d|CLICK, SCORE and ID" \
  "bad client|2|translate $cfg --text house --client 3|TYPE:VERSION:COUNTRY" \
  "bad free-text languages|2|translate $cfg --text a --glossary TVO!FullText! --fulltext en:xx|'xx' is no language" \
  "free text without its item|2|translate $cfg --text a --fulltext en:fr|--fulltext needs --glossary" \
  "missing configuration|1|translate $folder/none.xml --text house|No such file or directory" \
  "a folder as configuration|1|translate $folder --text house|Is a directory"
check "text that is not UTF-8" 2 "$engine" translate "$cfg" --text $'\xFF' --glossary "$en"
expect "not UTF-8" "not UTF-8"
[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
