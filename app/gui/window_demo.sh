#!/bin/bash
# The lookup window on the display and session bus it is run with
# (scripts/demo.sh runs it under xvfb-run and dbus-run-session): talvero
# starts with its read-only test hooks on the glossaries of the shared
# folder the environment names, a second talvero sends it a clicked word,
# and the window is saved as a PNG once the results are painted.
#   window_demo.sh TALVERO RESOURCES OUT.png
set -euo pipefail
talvero=$1 resources=$(realpath "$2") out=$3
export TVO_TALVERO_RESOURCES="$resources" NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GDK_BACKEND=x11
"$talvero" --test-hooks 2> "$out.log" &
window=$!
trap 'kill "$window" 2> /dev/null || true' EXIT
hooks=(gdbus call --session --dest org.talvero.Talvero --object-path /org/talvero/Talvero --timeout 60)
gdbus wait --session --timeout 60 org.talvero.Talvero
"$talvero" --lookup "house, garden!" --index 8
"${hooks[@]}" --method org.talvero.Talvero.Test.WaitRendered 1 > /dev/null
echo "search field: $("${hooks[@]}" --method org.talvero.Talvero.Test.FieldText)"
echo "results:      $("${hooks[@]}" --method org.talvero.Talvero.Test.Results | sed -e 's/<[^>]*>/ /g' -e 's/  */ /g')"
# The PNG's bytes as gdbus prints them ("([byte 0x89, 0x50, ...],)").
"${hooks[@]}" --method org.talvero.Talvero.Test.Screenshot | grep -o '0x[0-9a-f][0-9a-f]' | sed 's/^0x//' |
  tr -d '\n' | xxd -r -p > "$out"
echo "window:       $out ($(stat -c %s "$out") bytes)"
