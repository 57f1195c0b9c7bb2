#!/bin/bash
# tvo-engine map end to end, on an engine home of two sample glossaries: the
# first take-over scans and writes the content map, the next one takes it
# over without opening a glossary, a replaced file is read afresh, --scan
# writes nothing, the shared folder's lock file, the version-4 layout, and
# the command line's mistakes.
#   engine_map_tool_test.sh ENGINE ENGINEKIT SAMPLES-FOLDER
engine=$1 kit=$2 samples=$3
. "$(dirname "$0")/../testing/tool_test_lib.sh"
export TVO_ENGINE_LOG="$folder/log/Talvero.log"
home="$folder/home"
glossaries="$home/glossaries"
"$kit" home "$home" --sample "$samples/de-en.txt" --sample "$samples/en-de.txt" >/dev/null ||
  { echo "FAILED: no engine home"; exit 1; }
cfg="$home/CSConfig.xml"

check "first take-over" 0 "$engine" map "$cfg"
expect "no content map yet: a scan" "^take-over: scan$"
expect "the scan is saved" "^content map file: written$"
expect "two glossaries" "^glossaries: 2$"
expect "a glossary line" $'^sample!de-en!demo\t.*\t'"$glossaries"$'/de-en.tvd\t1\t'
expect "both read" "^glossary files opened: 2$"
expect "time" "^time: [0-9.]* ms$"
[ -s "$glossaries/tvdmpers.dat" ] || { echo "FAILED: no tvdmpers.dat"; failures=$((failures + 1)); }
cp "$glossaries/tvdmpers.dat" "$folder/saved.dat"

check "second take-over" 0 "$engine" map "$cfg"
expect "from the content map" "^take-over: content map$"
expect "nothing written" "^content map file: unchanged$"
expect "no glossary opened" "^glossary files opened: 0$"

touch -d '2001-01-01 00:00:00' "$glossaries/en-de.tvd"
check "a file of another time" 0 "$engine" map "$cfg"
expect "only that one is read" "^glossary files opened: 1$"
expect "still two" "^glossaries: 2$"

cp "$glossaries/tvdmpers.dat" "$folder/before-scan.dat"
check "--scan" 0 "$engine" map "$cfg" --scan
expect "--scan scans" "^take-over: scan$"
expect "--scan reads both" "^glossary files opened: 2$"
expect "--scan writes nothing" "^content map file: unchanged$"
cmp -s "$glossaries/tvdmpers.dat" "$folder/before-scan.dat" ||
  { echo "FAILED: --scan changed tvdmpers.dat"; failures=$((failures + 1)); }

printf 'not a content map' >"$glossaries/tvdmpers.dat"
check "damaged content map" 0 "$engine" map "$cfg"
expect "damaged: a scan" "^take-over: scan$"
expect "damaged: saved again" "^content map file: written$"

# The version-4 layout: a counter file of two installations beside de-en;
# en-de without one is not installed. The counter file goes once its users
# are in the map.
sed 's/"8\.0\.1"/"4.0"/' "$cfg" >"$home/v4.xml"
printf '\0\0\0\0\0\0\0\0' >"$glossaries/de-en.dat"
check "version-4 layout" 0 "$engine" map "$home/v4.xml"
expect "v4 take-over" "^take-over: version-4 layout$"
expect "v4: one glossary" "^glossaries: 1$"
expect "v4: two users" $'^sample!de-en!demo\t.*\t2\t'
[ ! -e "$glossaries/de-en.dat" ] || { echo "FAILED: the counter file stayed"; failures=$((failures + 1)); }

# A shared folder: the lock file is made holding 0 and the start leaves it at 0.
"$kit" home "$folder/shared" --sample "$samples/de-en.txt" --shared >/dev/null
check "shared folder" 0 "$engine" map "$folder/shared/CSConfig.xml"
expect "shared" "^shared glossary folder: true$"
[ "$(od -An -tx1 "$folder/shared/glossaries/cslock.dat" | tr -d ' \n')" = 00000000 ] ||
  { echo "FAILED: cslock.dat does not hold 0"; failures=$((failures + 1)); }
rm "$folder/shared/glossaries/cslock.dat"
mkdir "$folder/shared/glossaries/cslock.dat"
mkdir "$folder/nothing"
sed "s#$home/glossaries/#$folder/nothing/gone/#" "$cfg" >"$home/gone.xml"

run_table "$engine" <<ROWS
a lock that cannot be taken|1|cslock.dat: the shared folder's lock cannot be taken|map "$folder/shared/CSConfig.xml"
a missing glossaries folder|1|gone/: No such file or directory|map "$home/gone.xml"
a missing configuration|1|nothing.xml: No such file or directory|map "$folder/nothing.xml"
a folder as configuration|1|nothing: Is a directory|map "$folder/nothing"
two configurations|2|map takes one configuration file|map "$cfg" "$cfg"
--scan elsewhere|2|--scan goes with map only|config-check "$cfg" --scan
--stats with map|2|--stats goes with request only|map "$cfg" --stats "$folder/s.html"
help|0|map CFG \[--scan\]|--help
help: the option|0|--scan|--help
ROWS

[ "$failures" -eq 0 ]
