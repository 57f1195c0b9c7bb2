#!/bin/bash
# tvo-engine providers and section end to end: the document translation of
# testdata/doctrans_config.xml (its limits, providers with hidden
# credentials, and the choice for pairs of every kind), the section of a
# long text around a click, and the command lines' mistakes.
#   engine_doctrans_tool_test.sh ENGINE
engine=$1
here=$(dirname "$0")
. "$here/../testing/tool_test_lib.sh"
export TVO_ENGINE_LOG="$folder/Talvero.log"
cfg="$here/testdata/doctrans_config.xml"

check "providers" 0 "$engine" providers "$cfg"
expect "the source limit" "^maximum source length: 500 characters"
expect "the languages" "^text-translation languages: 0 (en) 6 (de)"
expect "the compound list" "0 (en) -> 3 (es) through 6 (de)"
expect "half a minute's ban" "banned time: 30000000 microseconds"
expect "a provider without pairs is never banned" "banned time: 0 microseconds (never banned)"
expect "quality 7 becomes 2" "quality 2"
expect "credentials hidden" "user: (hidden), key: (hidden)"
grep -q "alice" "$folder/out" && { echo "FAILED: a credential was printed"; failures=$((failures + 1)); }

run_table "$engine" <<EOF_TABLE
direct|0|choice for 0 (en) -> 6 (de) (text): direct, en-de|providers $cfg --route en:de
a URL pair is no text pair|0|(text): generic, any|providers $cfg --route en:fr
but serves pages|0|(page): direct, pages|providers $cfg --route English:French --url
compound|0|compound through 6 (de), en-de then de-es, else generic any|providers $cfg --route 0:3
pages take no route|0|(page): generic, any|providers $cfg --route en:es --url
bad pair|2|is not SRC:TGT|providers $cfg --route en
url alone|2|--url goes with --route|providers $cfg --url
missing configuration|1|No such file or directory|providers $folder/none.xml
help|0|--route SRC:TGT|providers --help
EOF_TABLE

sentences="This is sentence 1. This is sentence 2. This is sentence 3. This is sentence 4. This is sentence 5. "
check "section of sentences" 0 "$engine" section --limit 45 --click 45 "$sentences"
expect "its positions" "^section: 40-78 (39 characters)"
expect "its text" "^This is sentence 3. This is sentence 4.$"
check "a text that fits" 0 "$engine" section --limit 100 --click 1 short
expect "whole" "^whole text (it fits): 0-4"
printf 'Erste Zeile ohne Punkt\nzweite Zeile, geklickt hier\ndritte Zeile mit vielen weiteren Worten ohne Ende\n' >"$folder/lines.txt"
check "the clicked line of a file" 0 "$engine" section --limit 30 --click 35 --file "$folder/lines.txt"
expect "the line" "^zweite Zeile, geklickt hier$"
check_cases "$engine" \
  "no limit|2|section --click 2 x|--limit is required" \
  "text and file|2|section --limit 5 --file $folder/lines.txt x|either --file F or TEXT" \
  "missing file|1|section --limit 5 --file $folder/none.txt|No such file or directory" \
  "help|0|section --help|--limit N"
printf '\xff\xfe' >"$folder/bad.txt"
check "not UTF-8" 1 "$engine" section --limit 5 --file "$folder/bad.txt"
expect "not UTF-8" "is not UTF-8 text"
[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
