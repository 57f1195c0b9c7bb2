#!/usr/bin/env python3
"""Ranks the words of wamerican by how often they occur in English prose.

Counts the words of a corpus (by default the prose among the fortune files
of Debian's fortunes package: quotations, stories and jokes), folded to
small letters, keeps those that wamerican lists (one-letter words: a and I
only), each as the corpus most often writes it among wamerican's spellings
("I", "English") and prints the most frequent, one a
line, most frequent first; ties go alphabetically so that the list is the
same on every machine.

usage: frequent_words.py [--count 1000] [--words /usr/share/dict/american-english]
                         [CORPUS_FILE_OR_FOLDER ...]
"""

import argparse
import collections
import os
import re
import sys

FORTUNES = "/usr/share/games/fortunes"
# Fortune files that are not English prose (pictures, Chinese, mostly
# programs and commands) or that would rank one project's names high.
NOT_PROSE = {"art", "ascii-art", "chinese", "computers", "debian", "knghtbrd", "linux", "linuxcookie", "perl",
             "startrek", "translate-me"}


def corpus_files(paths):
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                full = os.path.join(path, name)
                # The fortune folder holds each file thrice: text, index (.dat), UTF-8 link (.u8).
                if os.path.isfile(full) and not os.path.islink(full) and "." not in name and name not in NOT_PROSE:
                    yield full
        else:
            yield path


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--words", default="/usr/share/dict/american-english")
    parser.add_argument("corpus", nargs="*", default=[FORTUNES])
    args = parser.parse_args()
    spellings = collections.defaultdict(set)
    with open(args.words, encoding="utf-8", errors="replace") as f:
        for line in f:
            word = line.strip()
            if word.isascii() and word.isalpha():
                spellings[word.lower()].add(word)
    counts = collections.Counter()
    written = collections.Counter()
    for path in corpus_files(args.corpus):
        with open(path, encoding="latin-1") as f:
            # A word with an apostrophe is no wamerican word here, nor are its parts ("don", "t").
            for token in re.findall(r"[A-Za-z]+(?:'[A-Za-z]+)*", f.read()):
                folded = token.lower()
                if folded in spellings and (len(folded) > 1 or folded in ("a", "i")):
                    counts[folded] += 1
                    written[token] += 1
    ranked = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))[: args.count]
    # Each word as the corpus most often writes it among wamerican's spellings ("I", "miller").
    best = {w: max(sorted(spellings[w]), key=lambda s: written[s]) for w, _ in ranked}
    sys.stdout.write("".join(best[w] + "\n" for w, _ in ranked))


if __name__ == "__main__":
    sys.exit(main())
