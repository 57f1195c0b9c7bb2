#!/bin/bash
# The click agent on a display and session bus of its own
# (scripts/with-display.sh), over tvo-agent-testapp's window.
# First, sending to tvo-recording-front-end: CLICKS Control-right-clicks
# posted with XTest at fixed points of the window's text, one at a time,
# each timed from the click to the front end's Open (both on
# CLOCK_MONOTONIC), less the agent's 10 ms delay before it reads; beside
# it the peer, python3-pyatspi, does only the reads (the element at the
# point, the text at its offset) at the same points, warm. ROUNDS rounds of
# both, interleaved (their order alternating), since the machine's load
# moves more between runs than the two differ: each round's medians and
# 95th percentiles, the load at each, and the medians over the rounds (the
# target: ours at most the peer's median; the peer's reads are also timed
# 10 ms after the pointer moved, for comparison). Then the agent's
# wake-ups (context switches of all its threads) over IDLE_SECONDS idle
# (the target: none).
# Second, against the real window (talvero --test-hooks, on an engine home
# of FreeDict eng-fra made with tvo-enginekit, the small sample glossary
# when dict-freedict-eng-fra is missing): CLICKS clicks on the words, each
# timed from the click to the results painted (the window's WaitRendered),
# the clicked word checked in its search field and its results in the page
# (the target: under 100 ms at the 95th percentile, delay included).
# Usage: click_bench.sh [BUILD_DIR] [CLICKS] [IDLE_SECONDS] [ROUNDS]
#   (defaults: build/release, 200, 10, 5)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
case ${1:-} in
  -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
build=$(cd "${1:-$top/build/release}" && pwd)
clicks=${2:-200}
idle=${3:-10}
rounds=${4:-5}
if [ -z "${TVO_CLICK_BENCH_DISPLAY:-}" ]; then
  TVO_CLICK_BENCH_DISPLAY=1 exec "$top/scripts/with-display.sh" bash "$0" "$build" "$clicks" "$idle" "$rounds"
fi
tap=$build/agents/tap/talvero-tap
testapp=$build/agents/testing/tvo-agent-testapp
front_end=$build/agents/testing/tvo-recording-front-end
talvero=$build/app/gui/talvero
headless=$build/app/headless/talvero-headless
enginekit=$build/tools/enginekit/tvo-enginekit
for program in "$tap" "$testapp" "$front_end" "$talvero" "$headless" "$enginekit"; do
  [ -x "$program" ] || { echo "click_bench.sh: $program is not built" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null \
  || { echo "click_bench.sh: python3-pyatspi is not installed (deps/)" >&2; exit 1; }
folder=$(mktemp -d)
pids=()
stop() {
  local rc=$?
  if [ "$rc" != 0 ]; then
    for log in tap.err talvero.err; do
      [ -f "$folder/$log" ] && { echo "--- the last lines of $log:"; tail -n 15 "$folder/$log"; } >&2
    done
  fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$folder"
}
trap stop EXIT
export XDG_CONFIG_HOME="$folder/config" HOME="$folder/home" LANG=C.UTF-8
export GSETTINGS_BACKEND=memory GDK_BACKEND=x11
mkdir -p "$HOME" "$folder/run"
chmod 700 "$folder/run"
# The window's folders, engine home and installed glossary.
export TVO_TALVERO_SHARED="$folder/shared" XDG_STATE_HOME="$folder/state" XDG_RUNTIME_DIR="$folder/run"
export TVO_TALVERO_RESOURCES="$build/app/headless/resources" TVO_DATA_DIR="$folder/kit" TVO_ENGINE_LOG="$folder/engine.log"
export LANGUAGE=en:fr XKB_DEFAULT_LAYOUT=us
if [ -f /usr/share/dictd/freedict-eng-fra.index ]; then
  glossary_source=(--glossary freedict:eng-fra)
  glossary=$folder/kit/glossaries/freedict-eng-fra.tvd
else
  glossary_source=(--sample "$top/app/headless/testdata/en-fr.txt")
  glossary=$folder/kit/glossaries/en-fr.tvd
fi
"$enginekit" home "$folder/kit" "${glossary_source[@]}" >"$folder/kit.out" 2>&1 \
  || { cat "$folder/kit.out" >&2; echo "click_bench.sh: the engine home could not be made" >&2; exit 1; }
"$headless" install "$glossary" >"$folder/install.out" 2>&1 \
  || { cat "$folder/install.out" >&2; echo "click_bench.sh: $glossary did not install" >&2; exit 1; }
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# Eight short paragraphs, a word of each marked (by the word and the one
# after it, which makes each mark the only one of its text). The window
# goes below the test application's, which it would cover when it comes to
# the front.
words=(house garden worship house garden worship house garden)
after=(and and and then then then again again)
: >"$folder/text.txt"
marks=()
for i in "${!words[@]}"; do
  echo "Some text before the word ${words[i]} ${after[i]} some text after it, to make a line." >>"$folder/text.txt"
  marks+=(--mark "${words[i]} ${after[i]}")
done
"$testapp" --text "$folder/text.txt" --size 1000x400 "${marks[@]}" >"$folder/app.out" 2>"$folder/app.err" &
pids+=($!)
for _ in $(seq 1 2000); do grep -q '^ready$' "$folder/app.out" 2>/dev/null && break; sleep 0.01; done
grep -q '^ready$' "$folder/app.out" || { echo "click_bench.sh: the test application did not start" >&2; exit 1; }
"$tap" 2>"$folder/tap.err" >/dev/null &
tap_pid=$!
pids+=("$tap_pid")
for _ in $(seq 1 2000); do grep -q 'talvero-tap: ready$' "$folder/tap.err" 2>/dev/null && break; sleep 0.01; done
grep -q 'talvero-tap: ready$' "$folder/tap.err" || { echo "click_bench.sh: the agent did not start" >&2; exit 1; }

# Each point with the word clicked there.
grep '^mark ' "$folder/app.out" | awk '{print $(NF-1), $NF, $2}' >"$folder/points"
[ "$(wc -l <"$folder/points")" = "${#words[@]}" ] || { echo "click_bench.sh: the test application lost marks" >&2; exit 1; }
/usr/bin/python3 "$(dirname "$0")/click_bench.py" "$front_end" "$folder/points" "$clicks" "$tap_pid" "$idle" \
  "$rounds" "$talvero" "$folder/talvero.err" "$(basename "$glossary")"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
