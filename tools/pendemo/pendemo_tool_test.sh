#!/usr/bin/env bash
# A simulated pen in its download form takes a made-up firmware, comes back
# as the working pen and sends one pass; tvo-pendemo must print the events in
# order, replay the pass to the same image, see a second process refused
# with its name cut to 49 characters, and see the pen unplugged.
set -euo pipefail
penstream=$1
pendemo=$2
library=$3
. "$(dirname "$0")/../testing/tool_test_lib.sh"
work=$folder
fail() { echo "FAIL: $*" >&2; exit 1; }

"$penstream" --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --text "A pen pass for the demo" \
  --buttons --coords 10 --out "$work/pass.stream" > /dev/null 2>&1
head -c 1500 /dev/urandom > "$work/0A930105.dfu"
export TVO_STYLO_RESOURCES="$work"
export TVO_STYLO_PORT="org.talvero.test.pendemo.$$"
export TVO_PEN_SIMULATION="stream=$work/pass.stream,download=1,firmware=$work/0A930105.dfu,unplug-at-end=4000"
out=$("$pendemo" --library "$library" --out "$work") || fail "tvo-pendemo failed: $out"
echo "$out"
order=$(grep -oE '^(connect 0|start|button 1 state 1|coordinates|stop|image|replayed image|second process|connect 1)' <<< "$out" | uniq | tr '\n' ',')
expected="connect 0,button 1 state 1,start,coordinates,stop,image,"
[[ $order == "$expected"* ]] || fail "events out of order: $order"
grep -q "replayed image 2: .* the same image" <<< "$out" || fail "the replay differs"
grep -q 'second process: InitializeStyloCore 1, owner "pendemo-owner-with-a-name-of-sixty-characters-for" (49 characters)' <<< "$out" \
  || fail "second process"
[[ $(tail -1 <<< "$out") == "connect 1" ]] || fail "no unplugging at the end"
head -c 2 "$work/image-0.bmp" | grep -q BM || fail "no bitmap file"

# Without unplug-at-end the run ends when the stream is spent: its pass
# delivered its line, with status 0, well before a step's wait is over.
mkdir "$work/spent"
export TVO_PEN_SIMULATION="stream=$work/pass.stream"
out=$(timeout 20 "$pendemo" --library "$library" --out "$work/spent") || fail "a spent stream: exit $?: $out"
[[ $(tail -1 <<< "$out") == "end of the simulated pen's stream: 1 pass(es), 1 image(s)" ]] || fail "no end: $out"
head -c 2 "$work/spent/image-0.bmp" | grep -q BM || fail "no bitmap of the pass"

# The command line: what | expected status | arguments | what the output must hold
touch "$work/file"
set +e
case_runner="timeout 20"
check_cases "$pendemo" \
  "help|0|--help|^usage: tvo-pendemo" \
  "version|0|--version|^tvo-pendemo " \
  "no arguments|2||--library is required" \
  "no out|2|--library $library|--out is required" \
  "bad turns|2|--library $library --out $work --turns 0|--turns 0: is outside" \
  "a missing out folder|1|--library $library --out $work/none|none: No such file or directory" \
  "out a file|1|--library $library --out $work/file|file: Not a directory" \
  "a missing library|1|--library $work/none.so --out $work|none.so: cannot open shared object file"
[ "$failures" -eq 0 ] || exit 1
echo "pendemo: ok"
