#!/bin/bash
# How fast lumenta-setup shows its menu: from the start of the program to
# its first drawn frame (the window's pixels not all one colour), RUNS
# times, beside yad showing the same picture with three buttons. Prints
# the median and the 95th percentile of both; fails unless lumenta-setup's
# median is at most yad's and its 95th percentile is under 300 ms.
# Run it on a display: scripts/with-display.sh bench/setup/start_bench.sh
# Usage: start_bench.sh [LUMENTA_SETUP] [SETUP_FIRST_FRAME] [RUNS]   (defaults: build/release's, 20)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
case ${1:-} in
  -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
setup=${1:-$top/build/release/setup/lumenta-setup}
first_frame=${2:-$top/build/release/bench/setup/setup_first_frame}
runs=${3:-20}
fixture=$top/setup/testdata/fixture
for program in "$setup" "$first_frame"; do
  [ -x "$program" ] || { echo "start_bench.sh: $program: not an executable program" >&2; exit 1; }
done
command -v yad >/dev/null || { echo "start_bench.sh: yad is not installed (deps/setup.txt)" >&2; exit 1; }
export LANGUAGE=en NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GDK_BACKEND=x11
unset LC_ALL LC_MESSAGES LANG
# Nothing is opened: the window is shown and ended.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export TVO_SETUP_LAUNCHER="record:$folder/opened"

measure() {  # measure <name> <command...>: RUNS times, sorted, into $folder/<name>
  local name=$1
  shift
  for _ in $(seq 1 "$runs"); do
    "$first_frame" Setup "$@" 2>>"$folder/errors" || { cat "$folder/errors" >&2; exit 1; }
  done | sort -n >"$folder/$name"
}
pick() {  # pick <file> <percent>: the value at that rank
  local count
  count=$(wc -l <"$1")
  sed -n "$(( (count * $2 + 99) / 100 ))p" "$1"
}
measure setup "$setup" --data-dir "$fixture"
measure yad yad --title=Setup --image="$fixture/background.jpg" --text=" " \
  --button=Install:1 --button=Website:2 --button=Quit:0
setup_median=$(pick "$folder/setup" 50)
setup_p95=$(pick "$folder/setup" 95)
yad_median=$(pick "$folder/yad" 50)
yad_p95=$(pick "$folder/yad" 95)
echo "lumenta-setup: start to first drawn frame, median ${setup_median} ms, 95th percentile ${setup_p95} ms ($runs runs)"
echo "yad:           start to first drawn frame, median ${yad_median} ms, 95th percentile ${yad_p95} ms ($runs runs)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v m="$setup_median" -v y="$yad_median" -v p="$setup_p95" \
  'BEGIN { exit !(m <= y && p < 300) }' || { echo "start_bench.sh: the target is missed" >&2; exit 1; }
