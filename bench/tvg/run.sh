#!/usr/bin/env bash
# Glossary source files on FreeDict eng-deu: builds the release preset, then
# - counts eng-deu's words with tvo-tvginfo after converting it;
# - runs the side-by-side benchmarks (reading against sha1sum + gzip -dc,
#   converting against dictfmt -c5 + dictzip) in one run.
# Needs the packages of deps/glossary-source.txt.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
cmake --preset release > /dev/null
cmake --build build/release --target tvo_tvg_bench tvo-freedict2tvg tvo-tvginfo -j3 > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
phrase=$(sed -n 's/.*kTestOnlyPassPhrase\[\] = "\(.*\)";/\1/p' engine/services/signature/test_keys.h)
public=$(grep -A1 'kTestOnlyPublicKey\[\]' engine/services/signature/test_keys.h | sed -n 's/.*"\([0-9a-f]*\)".*/\1/p')
dictionary=${TVO_BENCH_DICTIONARY:-/usr/share/dictd/freedict-eng-deu}
TVO_TVG_PASS_PHRASE="$phrase" build/release/tools/freedict2tvg/tvo-freedict2tvg "$dictionary" "$work/eng-deu.tvg"
echo "index lines: $(wc -l < "$dictionary.index"), of them 00-database-*: $(grep -c '^00database' "$dictionary.index")"
build/release/tools/tvginfo/tvo-tvginfo --trust "$public" "$work/eng-deu.tvg" | grep -E '^(verified|public key|words|deleted words|files):'

build/release/bench/tvg/tvo_tvg_bench --benchmark_counters_tabular=true
