#!/bin/bash
# tvo-engine install, delete and list end to end, on an engine home of one
# sample glossary: the kit's English-French source is installed and then
# found by a lookup, the same version again only adds a user, --reinstall
# rebuilds it under the same path, --refuse changes nothing, deleting takes
# one user at a time, check-words and complete ask the installed glossary,
# and the command line's mistakes.
#   engine_install_tool_test.sh ENGINE ENGINEKIT SAMPLES-FOLDER SOURCE.tvg
engine=$1 kit=$2 samples=$3 source=$4
. "$(dirname "$0")/../testing/tool_test_lib.sh"
export TVO_ENGINE_LOG="$folder/log/Talvero.log"
home="$folder/home"
glossaries="$home/glossaries"
"$kit" home "$home" --sample "$samples/de-en.txt" >/dev/null || { echo "FAILED: no engine home"; exit 1; }
cfg="$home/CSConfig.xml"
uri='FreeDict!freedict-eng-fra!eng-fra'

check "install" 0 "$engine" install "$cfg" "$source"
expect "not installed before" "^relation: not installed$"
expect "no users before" "^users: 0$"
expect "progress" "^progress: [0-9]*$"
expect "the result" "^result: 0x00000000$"
expect "its URI" "^uri: $uri$"
expect "its path" "^path: $glossaries/freedict-eng-fra.tvd$"
expect "its headers" "^headers: <tvo:Headers"
[ -s "$glossaries/freedict-eng-fra.tvd" ] || { echo "FAILED: no installed file"; failures=$((failures + 1)); }
leftovers=$(find "$glossaries" -name 'Lookup_*' | wc -l)
[ "$leftovers" -eq 0 ] || { echo "FAILED: $leftovers temporary outputs left"; failures=$((failures + 1)); }

check "a lookup finds it" 0 "$engine" translate "$cfg" --text "house" --click 0 --glossary "$uri"
expect "a French word" "maison"

check "check-words" 0 "$engine" check-words "$cfg" "$uri" house hxouse
expect "a held word" $'^house\theld$'
expect "a missing word" $'^hxouse\tmissing$'
check "complete" 0 "$engine" complete "$cfg" hous --max 3 --glossary "$uri"
expect "a completion" "^house$"
expect "its glossary" "^from: $uri$"
check "complete with a negative count" 0 "$engine" complete "$cfg" hous --max -1 --glossary "$uri"
if grep -q "^house$" "$folder/out"; then echo "FAILED: a negative count listed words"; failures=$((failures + 1)); fi

check "the same version again" 0 "$engine" install "$cfg" "$source"
expect "same version" "^relation: same version$"
expect "one user before" "^users: 1$"
check "list" 0 "$engine" list "$cfg"
expect "two users" "^$uri"$'\t.*\t'"$glossaries/freedict-eng-fra.tvd"$'\t2\t'
version=$(awk -F'\t' -v u="$uri" '$1 == u { print $5 }' "$folder/out")

# A client's list synchronised: headers only for a version other than the
# installed one, every one's when recalculated.
check "list sync, installed version" 0 "$engine" list "$cfg" "$uri:$version" 'test!none!x:3'
expect "current" "^$uri"$'\tcurrent$'
expect "an unknown URI" $'^test!none!x\tnot installed$'
check "list sync, another version" 0 "$engine" list "$cfg" "$uri:$((version + 1))"
expect "its headers" "^$uri"$'\t<tvo:Headers'
# Every installed glossary, none with a version: the engine reads that as
# -1, the sample's own, so only the recalculation sends its headers.
[ "$version" = -1 ] || { echo "FAILED: the sample's version is $version, not -1"; failures=$((failures + 1)); }
check "list sync recalculated, every glossary" 0 "$engine" list "$cfg" --recalculate
expect "headers though current" "^$uri"$'\t<tvo:Headers'

cp "$glossaries/freedict-eng-fra.tvd" "$folder/before.tvd"
check "--reinstall" 0 "$engine" install "$cfg" "$source" --reinstall
expect "reinstalled under the same path" "^path: $glossaries/freedict-eng-fra.tvd$"
check "list after the reinstall" 0 "$engine" list "$cfg"
expect "still two users" $'\t2\t'

check "--refuse" 1 "$engine" install "$cfg" "$source" --refuse
expect "refused" "^result: 0xC0BB0016$"
expect "named" "not installed (0xC0BB0016)"

check "not a glossary" 1 "$engine" install "$cfg" "$cfg"
expect "unidentified" "^result: 0xC0BB000C$"

# The install request through the C interface, which asks no one: the same
# version gains a user, and the reply is printed as the engine sent it.
check "install --xml" 0 "$engine" install "$cfg" "$source" --xml
expect "the install reply" "<CSI_GlossInstalledReply>"
expect "its URI" "^ *\"$uri\"$"
expect "its path" "^ *\"$glossaries/freedict-eng-fra.tvd\"$"
expect "its headers" "^ *<CSI_Headers>$"
check "one more user by the request" 0 "$engine" list "$cfg"
expect "three users" "^$uri"$'\t.*\t3\t'
check "install --xml of no glossary" 1 "$engine" install "$cfg" "$cfg" --xml
expect "the request failed" "^tvo_processXMLBuffer: 11$"
expect "named" "not installed (the engine's log names the cause)"

check "delete one user" 0 "$engine" delete "$cfg" "$uri"
expect "two left" "^users left: 2$"
check "delete another user" 0 "$engine" delete "$cfg" "$uri"
expect "one left" "^users left: 1$"
check "delete the last user" 0 "$engine" delete "$cfg" "$uri"
expect "none left" "^users left: 0$"
[ ! -e "$glossaries/freedict-eng-fra.tvd" ] || { echo "FAILED: the file outlived its last user"; failures=$((failures + 1)); }
check "delete it again" 1 "$engine" delete "$cfg" "$uri"
expect "not installed" "not installed"

check_cases "$engine" \
  "--xml elsewhere|2|list $cfg --xml|--xml goes with install only" \
  "--xml with --reinstall|2|install $cfg $source --xml --reinstall|it goes without --reinstall" \
  "--recalculate elsewhere|2|install $cfg $source --recalculate|--recalculate goes with list only" \
  "install without a file|2|install $cfg|install takes one glossary file" \
  "--reinstall elsewhere|2|list $cfg --reinstall|--reinstall goes with install only" \
  "delete without a URI|2|delete $cfg|delete takes one URI" \
  "check-words without a word|2|check-words $cfg $uri|check-words takes a URI and at least one word" \
  "complete without a glossary|2|complete $cfg ho|complete takes one prefix and at least one --glossary" \
  "--max elsewhere|2|list $cfg --max 3|--glossary and --max go with complete only"
check "--help" 0 "$engine" --help
expect "install in the help" "install CFG FILE"

exit $((failures > 0))
