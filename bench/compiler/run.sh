#!/usr/bin/env bash
# The glossary compiler on FreeDict eng-deu beside its peers, in one run:
#   tvo-compile   the glossary source file (made by tvo-freedict2tvg; the
#                 conversion is not timed) into a compiled glossary;
#   tabfile       (stardict-tools) the same entries as tab-separated text
#                 into a StarDict dictionary;
#   dictfmt+dictzip  the same entries (-c5 input) into a dictd database.
# Each is run 3 times; the median wall time and the median peak resident
# set size are printed. Target: tvo-compile takes at most half of tabfile's
# time. Needs the packages of deps/glossary-source.txt and deps/bench.txt.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
cmake --preset release > /dev/null
cmake --build build/release --target tvo-freedict2tvg tvo-compile tvo_compiler_peer_inputs tvo_phonetic_test_data \
  -j3 > /dev/null

dictionary=${TVO_BENCH_DICTIONARY:-/usr/share/dictd/freedict-eng-deu}
tabfile=${TVO_TABFILE:-/usr/lib/stardict-tools/tabfile}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
phrase=$(sed -n 's/.*kTestOnlyPassPhrase\[\] = "\(.*\)";/\1/p' engine/services/signature/test_keys.h)
TVO_TVG_PASS_PHRASE="$phrase" build/release/tools/freedict2tvg/tvo-freedict2tvg "$dictionary" "$work/eng-deu.tvg"
build/release/bench/compiler/tvo_compiler_peer_inputs "$dictionary" "$work/entries"
echo "inputs: $(stat -c %s "$work/eng-deu.tvg") bytes of glossary source, $(stat -c %s "$work/entries.tsv") of TSV," \
  "$(stat -c %s "$work/entries.c5") of dictfmt -c5"

# run <name> <command...>: 3 runs, "wall-seconds peak-KiB" each, medians.
run() {
  local name=$1
  shift
  : > "$work/times"
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %M" -o "$work/one" "$@" > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
    cat "$work/one" >> "$work/times"
  done
  local wall rss
  wall=$(cut -d' ' -f1 "$work/times" | sort -n | sed -n 2p)
  rss=$(cut -d' ' -f2 "$work/times" | sort -n | sed -n 2p)
  printf '%-18s median %6.2f s  peak RSS %8d KiB   (runs: %s)\n' "$name" "$wall" "$rss" \
    "$(cut -d' ' -f1 "$work/times" | paste -sd' ')"
  last_wall=$wall
}

run "tvo-compile" build/release/tools/compile/tvo-compile --mode memory \
  --phonetic-data build/release/data/metaphone.dat --stamp-key build/release/tools/mkphon/test_key.txt \
  "$work/eng-deu.tvg" -o "$work/eng-deu.tvd"
ours=$last_wall
echo "  compiled: $(stat -c %s "$work/eng-deu.tvd") bytes"
cp "$work/entries.tsv" "$work/peer.txt"
run "tabfile" bash -c "cd '$work' && rm -f peer.ifo peer.idx peer.dict.dz && '$tabfile' peer.txt"
tab=$last_wall
run "dictfmt+dictzip" bash -c "cd '$work' && rm -f dictd.index dictd.dict dictd.dict.dz &&
  dictfmt -c5 --utf8 -s eng-deu dictd < entries.c5 > /dev/null 2>&1 && dictzip dictd.dict"
awk -v ours="$ours" -v tab="$tab" 'BEGIN {
  printf "tvo-compile / tabfile: %.2f (target: at most 0.50)\n", (tab > 0 ? ours / tab : 0) }'
