#!/usr/bin/env bash
# Language detection of 8,000 short catalog texts (1,000 in each of eight
# languages) by the engine and by libexttextcat, in one run: builds the
# benchmark with the release preset, takes the texts from the installed
# translation catalogs, runs both and prints texts per second, the speed
# ratio and the accuracy figures.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[ -f build/release/CMakeCache.txt ] || cmake --preset release > /dev/null
cmake --build build/release --target langdetect_bench -j3 > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/linguistics/make_texts.py "$work/texts.tsv"
TVO_LANGDETECT_TEXTS="$work/texts.tsv" build/release/bench/linguistics/langdetect_bench \
  --benchmark_min_time=2 --benchmark_format=json --benchmark_out="$work/result.json" --benchmark_out_format=json \
  > /dev/null
python3 - "$work/result.json" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
ours, peer = runs["BM_EngineDetection"], runs["BM_ExtTextcat"]
print("texts per second: engine %.0f, libexttextcat %.0f, ratio %.1f"
      % (ours["items_per_second"], peer["items_per_second"], ours["items_per_second"] / peer["items_per_second"]))
print("engine: true language alone %.3f, in the set %.3f, mean set size %.2f"
      % (ours["alone"], ours["contains"], ours["mean_set"]))
print("libexttextcat: first choice %.3f, any choice %.3f" % (peer["first_choice"], peer["any_choice"]))
PY
