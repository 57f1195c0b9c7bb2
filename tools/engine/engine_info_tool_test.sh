#!/bin/bash
# tvo-engine info end to end, on an engine home of twelve slices of the
# English-French FreeDict glossary: after a few lookups the server page (ten
# rows, the fixed version, the machine-readable elements), the client
# statistics, the popularity table whole and cut, one glossary's page, the
# empty templates list, no file servers page without file servers, the
# same page through the C interface as result XML, config-check's warning
# about a collector without monitors, and the command line's mistakes.
#   engine_info_tool_test.sh ENGINE ENGINEKIT
engine=$1 kit=$2
. "$(dirname "$0")/../testing/tool_test_lib.sh"
export TVO_ENGINE_LOG="$folder/log/Talvero.log"
export TZ=UTC
home="$folder/home"
"$kit" home "$home" --many 12 >/dev/null || { echo "FAILED: no engine home"; exit 1; }
cfg="$home/CSConfig.xml"
key=(--stamp-key "$home/stamp_key.txt")
first='FreeDict!freedict-eng-fra-part-1!eng-fra'
second='FreeDict!freedict-eng-fra-part-2!eng-fra'

# Lookups of "house" in the first slice (twice) and the second (once).
request() {  # request <file> <glossary>...
  local items=""
  for g in "${@:2}"; do items+="<CSI_TransGlossInfo>\"$g\"</CSI_TransGlossInfo>"; done
  printf '%s' "<DOM_ServerMessage><CSI_RequestGroup><CSI_Requests><CSI_TranslationRequest><CSI_RequestType>\"Translation\"</CSI_RequestType><CSI_ClickContext><CSI_SourceText>\"house\"</CSI_SourceText><CSI_ClickIndexUTF>0</CSI_ClickIndexUTF></CSI_ClickContext><CSI_TransGlossInfoList>$items</CSI_TransGlossInfoList></CSI_TranslationRequest></CSI_Requests></CSI_RequestGroup></DOM_ServerMessage>" >"$1"
}
request "$folder/both.xml" "$first" "$second"
request "$folder/first.xml" "$first"
requests=(--request "$folder/both.xml" --request "$folder/first.xml")

check "the pages" 0 "$engine" info "$cfg" "${key[@]}" "${requests[@]}" server clients "display usage" "top 3" \
  "$first" templates
cp "$folder/out" "$folder/pages"
expect "server rows" "^<tr><td style='border:1px solid black'>Version</td><td style='border:1px solid black'>7.5.0.10</td></tr>$"
[ "$(sed -n '/^== server$/,/^== clients$/p' "$folder/pages" | grep -c '^<tr>')" -eq 10 ] ||
  { echo "FAILED: the server page has not ten rows"; failures=$((failures + 1)); }
expect "request count" '<REQ_COUNT value="2" />'
for e in REQ_PER_SEC SRV_ACTIVITY SRV_ALIVE; do expect "$e" "<$e value=\""; done
expect "reset link" '<a href="?rt=did&query=reset_server_measurements">Reset</a>'
expect "clients: click contexts" "Table of click context type counts"
expect "clients: pool" "Familiar client requests pool feature is disabled."
[ "$(sed -n '/^== display usage$/,/^== top 3$/p' "$folder/pages" | grep -c "^<tr bgcolor=#ff")" -eq 12 ] ||
  { echo "FAILED: display usage lists not twelve glossaries"; failures=$((failures + 1)); }
[ "$(sed -n '/^== top 3$/,/^== FreeDict/p' "$folder/pages" | grep -c "^<tr bgcolor=#ff")" -eq 3 ] ||
  { echo "FAILED: top 3 lists not three glossaries"; failures=$((failures + 1)); }
# The most used slice comes first, with its two lookups.
sed -n '/^== top 3$/,/^== FreeDict/p' "$folder/pages" | grep -m1 "^<tr bgcolor=#ffeeee> " |
  grep -q "query=$first'>$first</a>.*>2</td>" ||
  { echo "FAILED: top 3 does not begin with $first"; failures=$((failures + 1)); }
expect "glossary page" "^<tr><td style='border:1px solid black'>File path</td><td style='border:1px solid black'>$home/glossaries/freedict-eng-fra-part-1.tvd</td></tr>$"
expect "header XML as text" "&lt;tvo:Headers"
expect "no templates" "^<br><h1>List of Available Templates.</h1><br>$"
# Every page is HTML that libxml2 reads.
sed -n '/^== top 3$/,/^== FreeDict/p' "$folder/pages" | sed 1d | xmllint --html --noout - 2>"$folder/lint" ||
  { echo "FAILED: top 3 is not HTML"; cat "$folder/lint"; failures=$((failures + 1)); }

check "no page" 3 "$engine" info "$cfg" "${key[@]}" fileservers "server " "top 3x"
expect "no page" "^(no page)$"
check "the XML road" 0 "$engine" info "$cfg" "${key[@]}" --xml templates server
expect "internal glossary" "<tvo:Glossary xmlns:tvo='urn:schemas-talvero-com:tvo' tvo:URI='TVO!Internal!'>"
expect "escaped page" "&lt;br&gt;&lt;h1&gt;List of Available Templates.&lt;/h1&gt;&lt;br&gt;"
expect "tvword links" "&lt;a href=&quot;tvword://reset_server_measurements&quot;&gt;Reset&lt;/a&gt;"
check "another link prefix" 0 "$engine" info "$cfg" "${key[@]}" --link-prefix "http://h/tvo?rt=did&query=" \
  reset_server_measurements
expect "redirect" "window.location=\"http://h/tvo?rt=did&query=server\""

# A collector without monitors is refused: config-check says so.
sed 's|</CSI_ContentServerConfig>|<CSI_ServerCollectData><CSI_ServerCollectLimit>5</CSI_ServerCollectLimit><CSI_ServerCollectFileName>"/tmp/x"</CSI_ServerCollectFileName></CSI_ServerCollectData></CSI_ContentServerConfig>|' \
  "$cfg" >"$folder/collect.xml"
check "collector warning" 0 "$engine" config-check "$folder/collect.xml"
expect "warning" "^warning: data collection is configured"
check "no warning" 0 "$engine" config-check "$cfg"
grep -q "^warning" "$folder/out" && { echo "FAILED: a warning without collection"; failures=$((failures + 1)); }

check "help" 0 "$engine" info --help
expect "help names the queries" "display usage"
check "no query" 2 "$engine" info "$cfg"
check "prefix with xml" 2 "$engine" info "$cfg" --xml --link-prefix x server
check "missing request" 1 "$engine" info "$cfg" "${key[@]}" --request "$folder/none.xml" server
expect "names the file" "none.xml"
exit $((failures > 0))
