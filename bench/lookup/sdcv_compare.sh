#!/usr/bin/env bash
# Word lookup on FreeDict eng-deu beside sdcv, in one run, two figures:
#   one word per process: tvo-lookup GLOSSARY WORD against sdcv -n -x -e
#     WORD, start-up included, for 25 headwords of the mix, the programs in
#     turn, 3 rounds; the median wall time of a process and the ratio
#     (target: ours at most sdcv's);
#   a batch: the 10,000-word mix in one process each, tvo-lookup --words -
#     and sdcv with the mix as its arguments, output to a file; the median
#     of 3, the time per word and the ratio (target: ours at least 10 times
#     faster).
# The glossaries: tvo-compile makes ours from tvo-freedict2tvg's source
# file; tabfile (stardict-tools) makes a StarDict dictionary of the same
# entries as tab-separated text. The mix (fixed seed): 6,000 headwords
# (multi-word ones included), 2,000 headwords with one letter replaced,
# 2,000 wamerican words that are not headwords. The machine's load comes
# first: figures from a busy machine do not compare with a quiet one's.
# TVO_BENCH_BASELINE=/path/to/an/older/tvo-lookup adds its rows, measured
# in the same run. Needs deps/glossary-source.txt, deps/bench.txt and
# deps/lookup-bench.txt.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
cmake --preset release > /dev/null
cmake --build build/release --target tvo-freedict2tvg tvo-compile tvo-lookup tvo_compiler_peer_inputs \
  tvo_phonetic_test_data -j3 > /dev/null

dictionary=${TVO_BENCH_DICTIONARY:-/usr/share/dictd/freedict-eng-deu}
tabfile=${TVO_TABFILE:-/usr/lib/stardict-tools/tabfile}
words=${TVO_BENCH_WORDS:-/usr/share/dict/american-english}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
phrase=$(sed -n 's/.*kTestOnlyPassPhrase\[\] = "\(.*\)";/\1/p' engine/services/signature/test_keys.h)
TVO_TVG_PASS_PHRASE="$phrase" build/release/tools/freedict2tvg/tvo-freedict2tvg "$dictionary" "$work/eng-deu.tvg"
build/release/tools/compile/tvo-compile --mode memory --phonetic-data build/release/data/metaphone.dat \
  --stamp-key build/release/tools/mkphon/test_key.txt "$work/eng-deu.tvg" -o "$work/eng-deu.tvd" > /dev/null
build/release/bench/compiler/tvo_compiler_peer_inputs "$dictionary" "$work/entries"
mkdir "$work/sd"
cp "$work/entries.tsv" "$work/sd/eng-deu.txt"
(cd "$work/sd" && "$tabfile" eng-deu.txt > /dev/null && rm eng-deu.txt)
book=$(sed -n 's/^bookname=//p' "$work/sd/eng-deu.ifo")

python3 - "$work/entries.tsv" "$words" "$work/mix.txt" <<'EOF'
import random, sys
random.seed(17)
heads = sorted({line.split('\t', 1)[0] for line in open(sys.argv[1], encoding='utf-8') if '\t' in line})
known = {h.lower() for h in heads}
mix = random.sample(heads, 6000)
letters = 'abcdefghijklmnopqrstuvwxyz'
for h in random.sample(heads, 2000):
    i = random.randrange(len(h))
    mix.append(h[:i] + random.choice(letters.replace(h[i].lower(), '') if h[i].lower() in letters else letters) + h[i + 1:])
plain = [w.strip() for w in open(sys.argv[2], encoding='utf-8') if w.strip().isalpha()]
mix += random.sample([w for w in plain if w.lower() not in known], 2000)
random.shuffle(mix)
open(sys.argv[3], 'w', encoding='utf-8').write('\n'.join(mix) + '\n')
EOF

lookups=(build/release/tools/lookup/tvo-lookup)
names=(ours)
if [ -n "${TVO_BENCH_BASELINE:-}" ]; then
  lookups+=("$TVO_BENCH_BASELINE")
  names+=(baseline)
fi
read -r load1 _ < /proc/loadavg
echo "load: 1-minute average $load1 on $(nproc) processors"

# One word per process: every program started once per word, in turn, so
# that a change in the machine's speed touches all of them alike.
python3 - "$work/mix.txt" "$work/eng-deu.tvd" "$work/sd" "$book" "${lookups[@]}" <<'EOF'
import statistics, subprocess, sys, time
mix, glossary, sd, book, lookups = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
names = ['ours', 'baseline'][:len(lookups)]
words = [w for w in open(mix, encoding='utf-8').read().split('\n') if w.isalpha()][:25]
commands = {name: [path, glossary] for name, path in zip(names, lookups)}
commands['sdcv'] = ['sdcv', '-n', '-x', '-e', '-2', sd, '-u', book, '--']
times = {name: [] for name in commands}
for _ in range(3):
    for word in words:
        for name, command in commands.items():
            start = time.perf_counter()
            subprocess.run(command + [word], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times[name].append(time.perf_counter() - start)
sdcv = statistics.median(times['sdcv'])
print('one word per process, median of %d runs (wall, start-up included):' % len(times['sdcv']))
for name in commands:
    median = statistics.median(times[name])
    ratio = '' if name == 'sdcv' else '   %s / sdcv %.2f (target: at most 1)' % (name, median / sdcv)
    print('  %-8s %6.1f ms%s' % (name, median * 1000, ratio))
EOF

# run <name> <output> <command...>: 3 runs; the median wall time.
run() {
  local name=$1 output=$2
  shift 2
  : > "$work/times"
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@" < "$work/mix.txt" > "$output" 2> "$work/log" || { echo "$name failed:"; cat "$work/log"; exit 1; }
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }' >> "$work/times"
  done
  last_wall=$(sort -n "$work/times" | sed -n 2p)
  printf '  %-8s median %6.3f s  %7.1f us a word  (runs: %s)\n' "$name" "$last_wall" \
    "$(awk -v w="$last_wall" 'BEGIN { print w * 100 }')" "$(paste -sd' ' "$work/times")"
}

echo "10,000 words in one process, median of 3 (wall):"
# sdcv takes its words as arguments (it reads no list from standard input),
# after "--" so that a headword beginning with "-" is not taken for an option.
run sdcv "$work/sdcv.out" bash -c 'mapfile -t w; exec sdcv -n -x -e -2 "$0" -u "$1" -- "${w[@]}"' "$work/sd" "$book"
peer=$last_wall
for k in "${!lookups[@]}"; do
  run "${names[$k]}" "$work/${names[$k]}.out" "${lookups[$k]}" "$work/eng-deu.tvd" --words -
  awk -v name="${names[$k]}" -v ours="$last_wall" -v peer="$peer" 'BEGIN {
    printf "  sdcv / %s time a word: %.1f (target: at least 10)\n", name, (ours > 0 ? peer / ours : 0) }'
done
ours_missed=$(grep -c ': not found$' "$work/ours.out" || true)
sdcv_missed=$(grep -c '^Nothing similar to' "$work/sdcv.out" || true)
echo "found/missed: ours $((10000 - ours_missed))/$ours_missed, sdcv $((10000 - sdcv_missed))/$sdcv_missed"
