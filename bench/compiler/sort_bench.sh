#!/usr/bin/env bash
# The low-memory compiler's word-entry sort of N records (10 M by default)
# with its 15 MiB budget, beside GNU sort with 15 MiB on equivalent lines
# (bucket, folded term, term, entry number: a byte sort gives the entries'
# order), one thread, the same temporary folder; then the Unicode-form sort
# of the same entries. Then FreeDict eng-deu compiled in memory (mode 0) and
# in low memory (mode 1): wall time, peak RSS and the peak size of the
# temporary folder. Targets: the sort at least GNU sort's records per
# second; mode 1 at most 3 times mode 0's time and at most half its peak
# RSS. Builds the release preset first; needs deps/glossary-source.txt.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
n=${1:-10000000}
cmake --preset release > /dev/null
cmake --build build/release --target tvo_sort_bench tvo-freedict2tvg tvo-compile tvo_phonetic_test_data -j3 > /dev/null
bench=build/release/bench/compiler/tvo_sort_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/sortbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
"$bench" lines "$n" "$work/lines.txt"
echo "input: $n lines, $(stat -c %s "$work/lines.txt") bytes"

/usr/bin/time -f "%e %U %S %M" -o "$work/gnu" \
  env LC_ALL=C sort -S 15M --parallel=1 -T "$work/tmp" -o "$work/sorted.txt" "$work/lines.txt"
read -r gnu_wall gnu_user gnu_sys gnu_rss < "$work/gnu"
gnu_cpu=$(awk -v u="$gnu_user" -v s="$gnu_sys" 'BEGIN { print u + s }')
awk -v t="$gnu_wall" -v c="$gnu_cpu" -v n="$n" -v m="$gnu_rss" \
  'BEGIN { printf "gnu sort: seconds %.2f, records/s %.0f, processor seconds %.2f, peak RSS KiB %d\n", t, n / t, c, m }'
rm -f "$work/sorted.txt" "$work/lines.txt"

# Each sort's records per second against GNU sort's (target: at least 1),
# by wall time and by processor time (steadier on a loaded machine).
for kind in entries forms; do
  line=$("$bench" "$kind" "$n" "$work/tmp")
  echo "$line"
  echo "$line" | sed -n 's/.* seconds \([0-9.]*\), records\/s.*processor seconds \([0-9.]*\),.*/\1 \2/p' |
    awk -v gw="$gnu_wall" -v gc="$gnu_cpu" -v k="$kind" \
      '{ printf "%s: %.2f times the records/s of gnu sort (%.2f by processor time)\n", k, gw / $1, gc / $2 }'
done

# eng-deu in both modes; the temporary folder is polled for its size.
dictionary=${TVO_BENCH_DICTIONARY:-/usr/share/dictd/freedict-eng-deu}
phrase=$(sed -n 's/.*kTestOnlyPassPhrase\[\] = "\(.*\)";/\1/p' engine/services/signature/test_keys.h)
TVO_TVG_PASS_PHRASE="$phrase" build/release/tools/freedict2tvg/tvo-freedict2tvg "$dictionary" "$work/eng-deu.tvg"
echo "eng-deu: $(stat -c %s "$work/eng-deu.tvg") bytes of glossary source"
for mode in memory low; do
  rm -rf "$work/tmp" && mkdir "$work/tmp"
  ( peak=0
    while [ ! -e "$work/done" ]; do
      size=$(du -sb "$work/tmp" 2>/dev/null | cut -f1)
      [ "${size:-0}" -gt "$peak" ] && peak=$size
      sleep 0.05
    done
    echo "$peak" > "$work/peak" ) &
  poller=$!
  TEMP="$work/tmp" /usr/bin/time -f "%e %M" -o "$work/one" build/release/tools/compile/tvo-compile --mode "$mode" \
    --phonetic-data build/release/data/metaphone.dat --stamp-key build/release/tools/mkphon/test_key.txt \
    "$work/eng-deu.tvg" -o "$work/eng-deu-$mode.tvd" > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
  touch "$work/done"
  wait "$poller"
  rm -f "$work/done"
  read -r wall rss < "$work/one"
  eval "wall_$mode=\$wall rss_$mode=\$rss"
  printf 'eng-deu mode %-6s: seconds %6.2f, peak RSS KiB %8d, peak temporary bytes %10d, output bytes %d\n' \
    "$mode" "$wall" "$rss" "$(cat "$work/peak")" "$(stat -c %s "$work/eng-deu-$mode.tvd")"
done
# Targets: at most 3 times mode 0's time, at most half its peak RSS.
awk -v tm="$wall_memory" -v tl="$wall_low" -v rm="$rss_memory" -v rl="$rss_low" \
  'BEGIN { printf "eng-deu mode low against memory: %.2f times the time, %.2f times the peak RSS\n", tl / tm, rl / rm }'
cmp -s "$work/eng-deu-memory.tvd" "$work/eng-deu-low.tvd" && echo "eng-deu: both modes wrote the same bytes" \
  || echo "eng-deu: the modes' files differ"
