#!/usr/bin/env bash
# Word lookup on FreeDict eng-deu beside sdcv, in one run:
#   ours  tvo-compile makes the compiled glossary from tvo-freedict2tvg's
#         source file; tvo-lookup --words looks the whole mix up;
#   sdcv  tabfile (stardict-tools) makes a StarDict dictionary of the same
#         entries as tab-separated text; sdcv -n -x -e looks the mix up
#         (exact matches only; the mix is passed as its arguments).
# The mix (fixed seed) has 10,000 words: 6,000 headwords (multi-word ones
# included), 2,000 headwords with one letter replaced, 2,000 wamerican words
# that are not headwords. Each side takes all words in one process, start-up
# included, output to a file; median of 3. Target: ours at least 10 times
# sdcv's words per second. Needs deps/glossary-source.txt, deps/bench.txt and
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

# run <name> <output> <command...>: 3 runs; the median wall time.
run() {
  local name=$1 output=$2
  shift 2
  : > "$work/times"
  for _ in 1 2 3; do
    /usr/bin/time -f "%e" -o "$work/one" "$@" < "$work/mix.txt" > "$output" 2> "$work/log" ||
      { cat "$work/log"; exit 1; }
    cat "$work/one" >> "$work/times"
  done
  last_wall=$(sort -n "$work/times" | sed -n 2p)
  printf '%-6s median %6.2f s  %8.0f words/s   (runs: %s)\n' "$name" "$last_wall" \
    "$(awk -v w="$last_wall" 'BEGIN { print (w > 0 ? 10000 / w : 0) }')" "$(paste -sd' ' "$work/times")"
}

run ours "$work/ours.out" build/release/tools/lookup/tvo-lookup "$work/eng-deu.tvd" --words -
ours=$last_wall
# sdcv takes its words as arguments (it reads no list from standard input),
# after "--" so that a headword beginning with "-" is not taken for an option.
run sdcv "$work/sdcv.out" bash -c 'mapfile -t w; exec sdcv -n -x -e -2 "$0" -u "$1" -- "${w[@]}"' "$work/sd" "$book"
peer=$last_wall
ours_missed=$(grep -c ': not found$' "$work/ours.out" || true)
sdcv_missed=$(grep -c '^Nothing similar to' "$work/sdcv.out" || true)
echo "found/missed: ours $((10000 - ours_missed))/$ours_missed, sdcv $((10000 - sdcv_missed))/$sdcv_missed"
awk -v ours="$ours" -v peer="$peer" 'BEGIN {
  printf "ours / sdcv words per second: %.1f (target: at least 10)\n", (ours > 0 ? peer / ours : 0) }'
