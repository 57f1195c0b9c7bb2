"""The peer of the phonetic benchmark: jellyfish's C metaphone over the same
words and misspellings. Reads WORDS and MISSPELLINGS (one "typo<TAB>word"
line each), prints keys per second of process CPU time (as the C++
benchmark counts its own), the share of misspellings
whose key equals their word's, and the mean number of words sharing a
misspelling's key."""

import collections
import sys
import time
import warnings

warnings.simplefilter("ignore")
import jellyfish  # noqa: E402


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        words = f.read().split("\n")
    words = [w for w in words if w]
    with open(sys.argv[2], encoding="utf-8") as f:
        pairs = [line.split("\t") for line in f.read().split("\n") if line]
    metaphone = jellyfish.metaphone
    best = 0.0
    for _ in range(3):
        start = time.process_time()
        for w in words:
            metaphone(w)
        best = max(best, len(words) / (time.process_time() - start))
    counts = collections.Counter(metaphone(w) for w in words)
    same = sum(1 for typo, word in pairs if metaphone(typo) == metaphone(word))
    sharing = sum(counts.get(metaphone(typo), 0) for typo, _ in pairs)
    print(f"{best:.0f} {same / len(pairs):.4f} {sharing / len(pairs):.4f}")


main()
