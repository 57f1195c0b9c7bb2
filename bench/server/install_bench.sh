#!/usr/bin/env bash
# Installing a glossary source into an engine home, in one run, on FreeDict
# eng-deu (the glossary source made by tvo-freedict2tvg; the conversion is
# not timed):
#   install     tvo-engine install CFG eng-deu.tvg into an empty engine home
#               (tvo-enginekit home, a fresh one for each run): the whole
#               process, its start, the compilation, the move into place and
#               the saved content map;
#   tvo-compile the same glossary source alone into a compiled glossary;
#   dictfmt+dictzip  the same entries (-c5 input) into a dictd database;
#   re-register tvo-engine install of the same version again, which only adds
#               a user, beside tvo-engine request of a message without
#               requests (the same process's start and end alone).
# Each is run 3 times and the median wall time printed. Targets: install at
# most 60 % of dictfmt plus dictzip's time and within 10 % of tvo-compile's;
# re-registering under 50 ms. The machine's load is printed first and last.
# Needs the packages of deps/glossary-source.txt (dictfmt, dictzip) and
# deps/lookup-bench.txt (FreeDict eng-deu).
#   install_bench.sh
# The build's smoke test runs the same steps once on the small sample
# source, without the dictd peer and without targets:
#   install_bench.sh --smoke ENGINE ENGINEKIT COMPILE PHONETIC-DATA STAMP-KEY SOURCE.tvg
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)

if [ "${1:-}" = "--smoke" ]; then
  [ $# -eq 7 ] || { echo "install_bench.sh --smoke: needs 6 arguments" >&2; exit 2; }
  smoke=1 engine=$2 kit=$3 compile=$4 phonetic=$5 stampkey=$6 source=$7 runs=1
elif [ $# -eq 0 ]; then
  smoke=0 runs=3
  cd "$top"
  cmake --preset release > /dev/null
  cmake --build build/release --target tvo-freedict2tvg tvo-compile tvo-engine tvo-enginekit \
    tvo_compiler_peer_inputs tvo_phonetic_test_data -j3 > /dev/null
  engine=build/release/tools/engine/tvo-engine
  kit=build/release/tools/enginekit/tvo-enginekit
  compile=build/release/tools/compile/tvo-compile
  phonetic=build/release/data/metaphone.dat
  stampkey=build/release/tools/mkphon/test_key.txt
else
  echo "usage: install_bench.sh (or --smoke with the tools; see the script's opening lines)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TVO_ENGINE_LOG="$work/Talvero.log"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

if [ "$smoke" = 0 ]; then
  dictionary=${TVO_BENCH_DICTIONARY:-/usr/share/dictd/freedict-eng-deu}
  phrase=$(sed -n 's/.*kTestOnlyPassPhrase\[\] = "\(.*\)";/\1/p' engine/services/signature/test_keys.h)
  source="$work/eng-deu.tvg"
  TVO_TVG_PASS_PHRASE="$phrase" build/release/tools/freedict2tvg/tvo-freedict2tvg "$dictionary" "$source"
  build/release/bench/compiler/tvo_compiler_peer_inputs "$dictionary" "$work/entries"
  echo "inputs: $(stat -c %s "$source") bytes of glossary source, $(stat -c %s "$work/entries.c5") of dictfmt -c5"
fi

# Wall microseconds of one command (its output kept in $work/log); a failed
# command ends the run with its output.
now_ns() { date +%s%N; }
time_us() {
  local start end
  start=$(now_ns)
  "$@" > "$work/log" 2>&1 || { echo "failed: $*" >&2; cat "$work/log" >&2; exit 1; }
  end=$(now_ns)
  echo $(((end - start) / 1000))
}
# median <microseconds...>: the middle figure, in milliseconds.
median() {
  printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p" | awk '{ printf "%.1f", $1 / 1000 }'
}
# report <name> <microseconds...>
report() {
  local name=$1
  shift
  last=$(median "$@")
  printf '%-16s median %9s ms   (runs: %s)\n' "$name" "$last" \
    "$(printf '%s\n' "$@" | awk '{ printf "%.1f ", $1 / 1000 }')"
}

installs=()
for ((i = 0; i < runs; i++)); do
  rm -rf "$work/home"
  "$kit" home "$work/home" > /dev/null
  installs+=("$(time_us "$engine" install "$work/home/CSConfig.xml" "$source")")
  grep -q "^result: 0x00000000$" "$work/log" || { echo "the installation failed"; cat "$work/log"; exit 1; }
done
report "install" "${installs[@]}"
install=$last
installed=$(sed -n 's/^path: //p' "$work/log")
echo "  installed: $(stat -c %s "$installed") bytes"

compiles=()
for ((i = 0; i < runs; i++)); do
  compiles+=("$(time_us "$compile" --phonetic-data "$phonetic" --stamp-key "$stampkey" "$source" -o "$work/alone.tvd")")
done
report "tvo-compile" "${compiles[@]}"
compiled=$last

registers=()
starts=()
echo '<DOM_ServerMessage></DOM_ServerMessage>' > "$work/empty.xml"
for ((i = 0; i < runs; i++)); do
  registers+=("$(time_us "$engine" install "$work/home/CSConfig.xml" "$source")")
  grep -q "^relation: same version$" "$work/log" || { echo "not a re-registration"; cat "$work/log"; exit 1; }
  starts+=("$(time_us "$engine" request "$work/home/CSConfig.xml" "$work/empty.xml")")
done
report "re-register" "${registers[@]}"
register=$last
report "start and end" "${starts[@]}"

if [ "$smoke" = 0 ]; then
  peers=()
  for ((i = 0; i < runs; i++)); do
    peers+=("$(time_us bash -c "cd '$work' && rm -f dictd.index dictd.dict dictd.dict.dz &&
      dictfmt -c5 --utf8 -s eng-deu dictd < entries.c5 > /dev/null 2>&1 && dictzip dictd.dict")")
  done
  report "dictfmt+dictzip" "${peers[@]}"
  awk -v ours="$install" -v peer="$last" -v alone="$compiled" -v again="$register" 'BEGIN {
    printf "install / dictfmt+dictzip: %.2f (target: at most 0.60)\n", ours / peer
    printf "install / tvo-compile:     %.2f (target: at most 1.10)\n", ours / alone
    printf "re-register:               %.1f ms (target: under 50)\n", again }'
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
