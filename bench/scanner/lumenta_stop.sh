#!/bin/bash
# How fast lumenta --headless ends on SIGTERM: its threads joined and its
# settings written (the target is 100 ms). Starts it RUNS times in a private
# XDG home, each time waiting for "started", then times the stop from the
# signal to the process's end, and prints the median and the slowest with
# the machine's load.
# Usage: lumenta_stop.sh [LUMENTA] [RUNS]   (defaults: build/release's, 20)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
case ${1:-} in
  -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
lumenta=${1:-$top/build/release/scanner/app/lumenta}
runs=${2:-20}
[ -x "$lumenta" ] || { echo "lumenta_stop.sh: $lumenta: not an executable program" >&2; exit 1; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export XDG_CONFIG_HOME="$folder/config" HOME="$folder/home" LANG=C
unset LANGUAGE LC_ALL LC_MESSAGES
times=()
for _ in $(seq 1 "$runs"); do
  "$lumenta" --headless </dev/null >"$folder/run.out" 2>"$folder/run.err" &
  pid=$!
  for _ in $(seq 1 1000); do
    grep -q 'started' "$folder/run.out" && break
    sleep 0.005
  done
  grep -q 'started' "$folder/run.out" || { echo "lumenta_stop.sh: lumenta did not start: $(cat "$folder/run.err")" >&2; exit 1; }
  begin=$(date +%s%N)
  kill -TERM "$pid"
  wait "$pid" || { echo "lumenta_stop.sh: lumenta ended with $?" >&2; exit 1; }
  end=$(date +%s%N)
  times+=($(((end - begin) / 100000)))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$((runs / 2))]}
slowest=${sorted[$((runs - 1))]}
printf 'lumenta stop, %d runs: median %d.%d ms, slowest %d.%d ms (target 100 ms); load %s\n' "$runs" \
  $((median / 10)) $((median % 10)) $((slowest / 10)) $((slowest % 10)) "$(cut -d' ' -f1-3 /proc/loadavg)"
