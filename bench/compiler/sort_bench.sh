#!/usr/bin/env bash
# The low-memory compiler's word-entry sort of N records (10 M by default)
# with its 15 MiB budget, beside GNU sort with 15 MiB on equivalent lines
# (bucket, folded term, term, entry number: a byte sort gives the entries'
# order), one thread, the same temporary folder; then the Unicode-form sort
# of the same entries. Builds the release preset first.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
n=${1:-10000000}
cmake --preset release > /dev/null
cmake --build build/release --target tvo_sort_bench -j3 > /dev/null
bench=build/release/bench/compiler/tvo_sort_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/sortbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
"$bench" lines "$n" "$work/lines.txt"
echo "input: $n lines, $(stat -c %s "$work/lines.txt") bytes"

start=$(date +%s.%N)
/usr/bin/time -f "gnu sort: peak RSS KiB %M" \
  env LC_ALL=C sort -S 15M --parallel=1 -T "$work/tmp" -o "$work/sorted.txt" "$work/lines.txt"
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n="$n" 'BEGIN { t = e - s; printf "gnu sort: seconds %.2f, records/s %.0f\n", t, n / t }'
rm -f "$work/sorted.txt" "$work/lines.txt"

"$bench" entries "$n" "$work/tmp"
"$bench" forms "$n" "$work/tmp"
