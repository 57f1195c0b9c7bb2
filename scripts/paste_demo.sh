#!/usr/bin/env bash
# One pass of the simulated pen pasted into a window, on the X display this
# runs on (demo.sh starts it under xvfb-run): tvo-pasteclient takes the
# focus, lumenta takes the pass from the pen framework, has the recognition
# libraries of RECOGNITION_DIR read it and pastes the text through the X11
# CLIPBOARD and Control+V; the client prints what it got. Scratch files go
# to WORK.
#   paste_demo.sh LUMENTA PASTECLIENT PEN_LIBRARY RECOGNITION_DIR STREAM TEXT WORK
# TEXT is the line the pass went over: the text the client must get.
set -euo pipefail
lumenta=$1 client=$2 pen_library=$3 recognition=$4 stream=$5 text=$6 work=$7
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"

"$client" --count 1 >"$work/client.out" 2>&1 &
client_pid=$!
for _ in $(seq 500); do grep -q ' ready$' "$work/client.out" && break; sleep 0.01; done
TVO_PEN_SIMULATION="stream=$stream" TVO_STYLO_PORT="org.talvero.demo.paste.$$" \
  "$lumenta" --headless --output x11 --pen-library "$pen_library" --lib-dir "$recognition" --lang en \
  >"$work/lumenta.out" 2>/dev/null &
lumenta_pid=$!
# The client ends after its paste; it is stopped after 10 s otherwise.
for _ in $(seq 1000); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.01; done
kill "$client_pid" 2>/dev/null || true
kill -TERM "$lumenta_pid"
wait "$lumenta_pid" || true
grep -E '^(pen present|queued image|pasted)' "$work/lumenta.out" | sed 's/^/lumenta: /'
sed 's/^[0-9.]* /client:  /' "$work/client.out"
grep -q " text $text\$" "$work/client.out"
