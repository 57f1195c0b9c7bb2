#!/bin/bash
# The click agent on a display and session bus of its own
# (scripts/with-display.sh), over tvo-agent-testapp's window, sending to
# tvo-recording-front-end. CLICKS Control-right-clicks are posted with
# XTest at fixed points of the window's text, one at a time, each timed
# from the click to the front end's Open (both on CLOCK_MONOTONIC), less
# the agent's 10 ms delay before it reads; beside it the peer,
# python3-pyatspi, does only the reads (the element at the point, the text
# at its offset) at the same points, warm. Prints the medians and 95th
# percentiles of both (the target: ours at most the peer's median; the
# peer's reads are also timed 10 ms after the pointer moved, for
# comparison), then the agent's wake-ups (context switches of all its
# threads) over IDLE_SECONDS idle (the target: none), and the machine's
# load.
# Usage: click_bench.sh [BUILD_DIR] [CLICKS] [IDLE_SECONDS]   (defaults: build/release, 200, 10)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
case ${1:-} in
  -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
build=$(cd "${1:-$top/build/release}" && pwd)
clicks=${2:-200}
idle=${3:-10}
if [ -z "${TVO_CLICK_BENCH_DISPLAY:-}" ]; then
  TVO_CLICK_BENCH_DISPLAY=1 exec "$top/scripts/with-display.sh" bash "$0" "$build" "$clicks" "$idle"
fi
tap=$build/agents/tap/talvero-tap
testapp=$build/agents/testing/tvo-agent-testapp
front_end=$build/agents/testing/tvo-recording-front-end
for program in "$tap" "$testapp" "$front_end"; do
  [ -x "$program" ] || { echo "click_bench.sh: $program is not built" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null \
  || { echo "click_bench.sh: python3-pyatspi is not installed (deps/)" >&2; exit 1; }
folder=$(mktemp -d)
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$folder"
}
trap stop EXIT
export XDG_CONFIG_HOME="$folder/config" HOME="$folder/home" LANG=C.UTF-8
export GSETTINGS_BACKEND=memory GDK_BACKEND=x11
mkdir -p "$HOME"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# Eight short paragraphs, a word of each marked.
words=(alpha bravo charlie delta echo foxtrot golf hotel)
: >"$folder/text.txt"
marks=()
for w in "${words[@]}"; do
  echo "Some text before the word $w and some text after it, to make a line." >>"$folder/text.txt"
  marks+=(--mark "$w")
done
"$testapp" --text "$folder/text.txt" "${marks[@]}" >"$folder/app.out" 2>"$folder/app.err" &
pids+=($!)
for _ in $(seq 1 2000); do grep -q '^ready$' "$folder/app.out" 2>/dev/null && break; sleep 0.01; done
grep -q '^ready$' "$folder/app.out" || { echo "click_bench.sh: the test application did not start" >&2; exit 1; }
"$tap" 2>"$folder/tap.err" >/dev/null &
tap_pid=$!
pids+=("$tap_pid")
for _ in $(seq 1 2000); do grep -q 'talvero-tap: ready$' "$folder/tap.err" 2>/dev/null && break; sleep 0.01; done
grep -q 'talvero-tap: ready$' "$folder/tap.err" || { echo "click_bench.sh: the agent did not start" >&2; exit 1; }

grep '^mark ' "$folder/app.out" | awk '{print $3, $4}' >"$folder/points"
/usr/bin/python3 "$(dirname "$0")/click_bench.py" "$front_end" "$folder/points" "$clicks" "$tap_pid" "$idle"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
