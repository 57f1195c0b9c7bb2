#!/bin/bash
# tvo-serve end to end: a kit home of the English-German sample served on a
# free loopback port, asked by the Python client: lite-client lookups (a
# checked click, a wrong check value, 8 threads giving the one-thread
# reply), subject information, the administration gate, a monitor that
# receives a later message, and a clean stop on SIGINT.
#   serve_tool_test.sh SERVE ENGINEKIT CLIENT SAMPLE-DESCRIPTION
serve=$1 kit=$2 client=$3 sample=$4
. "$(dirname "$0")/../testing/tool_test_lib.sh"
export TVO_ENGINE_LOG="$folder/log/Talvero.log"
home="$folder/home"

check "help" 0 "$serve" --help
expect "help names the token file" "admin-token-file"
check "no folder" 1 "$serve" "$folder/none"
expect "no folder: cause" "No such file or directory"
check "bad listen" 2 "$serve" "$folder" --listen nowhere
check "make the home" 0 "$kit" home "$home" --sample "$sample"
# Room for one monitoring client.
sed -i 's|</CSI_ContentServerConfig>|<CSI_ParallelService><CSI_MaxRequestMonitors>2</CSI_MaxRequestMonitors></CSI_ParallelService></CSI_ContentServerConfig>|' \
  "$home/CSConfig.xml"

printf 'a-token-of-the-administrator\n' >"$folder/token"
chmod 0644 "$folder/token"
check "a token file others can read" 1 "$serve" "$home" --admin-token-file "$folder/token"
expect "token mode" "mode 0600"
chmod 0600 "$folder/token"

serve_in_background() {  # serve_in_background LOG PORT-FILE ARGS...: the server's pid in $server once it serves
  local log=$1 port=$2
  shift 2
  "$serve" "$@" --listen 127.0.0.1:0 --port-file "$port" >"$log" 2>&1 &
  server=$!
  for _ in $(seq 1 600); do
    [ -s "$port" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
}
serve_in_background "$folder/serve.log" "$folder/port" "$home" --admin-token-file "$folder/token" --messages
[ -s "$folder/port" ] || { echo "FAILED: the server did not start"; cat "$folder/serve.log"; exit 1; }
url="http://127.0.0.1:$(cat "$folder/port")/tvo"

check "inside: a checked click" 0 python3 "$client" "$url" inside "my house is big" 4 --tlngs 6
expect "inside: the sample's block" "tvo:URI='sample!en-de!demo'"
expect "inside: the display text" "<tvo:DisplayText>house</tvo:DisplayText>"
check "inside: a wrong check value" 0 python3 "$client" "$url" inside "my house is big" 4 --tlngs 6 --lv 1
expect "inside: no results" "<tvo:NoResults/>"
check "inside: 8 threads, the one-thread reply" 0 python3 "$client" --threads 8 --repeat 4 "$url" inside \
  "my house is big" 4 --tlngs 6
expect "inside: threads agree" "32 replies, 0 differ"
check "OL" 0 python3 "$client" "$url" ol house --tl de
expect "OL: the block" "tvo:URI='sample!en-de!demo'"
expect "OL: the current language" 'tvo:CurrentLanguage tvo:ISOCode="DE"'
check "did without the token" 1 python3 "$client" "$url" get "rt=did&query=server"
expect "did: 403" "status: 403"
check "did with the token" 0 python3 "$client" --token-file "$folder/token" "$url" get "rt=did&query=server"
expect "did: the page" "Request finished. Status = 00000000."
check "a message without the token" 1 python3 "$client" "$url" post "<DOM_ServerMessage/>"
expect "message: 403" "status: 403"

message='<DOM_ServerMessage><CSI_RequestGroup><CSI_Requests><CSI_TranslationRequest><CSI_RequestType>"Translation"</CSI_RequestType><CSI_ClickContext><CSI_SourceText>"house"</CSI_SourceText><CSI_ClickIndexUTF>0</CSI_ClickIndexUTF></CSI_ClickContext><CSI_TransGlossInfoList><CSI_TransGlossInfo>"sample!en-de!demo"</CSI_TransGlossInfo></CSI_TransGlossInfoList></CSI_TranslationRequest></CSI_Requests></CSI_RequestGroup></DOM_ServerMessage>'
python3 "$client" --token-file "$folder/token" "$url" get "rt=im&mr=1" >"$folder/im.out" 2>&1 &
monitor=$!
# The monitor hears the messages sent after it registered: send until it
# has heard one (it then ends, its one text received).
for _ in $(seq 1 200); do
  python3 "$client" --token-file "$folder/token" "$url" post "$message" >/dev/null 2>&1
  kill -0 "$monitor" 2>/dev/null || break
done
wait "$monitor"
grep -q 'CSI_SourceText>"house"' "$folder/im.out" || { echo "FAILED: the monitor heard no message"; cat "$folder/im.out"; failures=$((failures + 1)); }

kill -INT "$server"
wait "$server"
status=$?
[ "$status" -eq 0 ] || { echo "FAILED: the server ended with $status"; cat "$folder/serve.log"; failures=$((failures + 1)); }
grep -q "stopping (SIGINT)" "$folder/serve.log" || { echo "FAILED: no stop message"; cat "$folder/serve.log"; failures=$((failures + 1)); }
# A home whose phonetic data is missing cannot have its words index built:
# the server says so instead of answering every lookup with no results.
cp -r "$home" "$folder/home2"
sed -i "s|$home/|$folder/home2/|g; s|$folder/home2/metaphone.dat|$folder/home2/missing.dat|" "$folder/home2/CSConfig.xml"
rm -f "$folder/home2/glossaries/w2u.tvd" "$folder/home2/glossaries"/tvdmpers.*
serve_in_background "$folder/serve2.log" "$folder/port2" "$folder/home2"
kill -INT "$server"
wait "$server"
grep -q "warning: the words index cannot be built (.*Metaphones" "$folder/serve2.log" ||
  { echo "FAILED: no warning of the missing index"; cat "$folder/serve2.log"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "serve_tool_test: all passed"
[ "$failures" -eq 0 ] || grep -a "W2U\|Words\|honetic\|ailed" "$TVO_ENGINE_LOG" | tail -20
exit "$failures"
