#!/usr/bin/env python3
"""The English recognizer's spell check beside aspell and hunspell.

Makes a seeded list of wamerican words, each with one confusion the English
recognizer typically makes (an e read as c in the endings es, ed, er, est;
fi read as h; m read as rn; d read as cl; w read as vv; l read as I; b read
as h; g read as y in -ing; in read as m), and has three checkers correct the
list in one run: our StrMatch (`tvo-alpharec-dict spell DictEng.dat`, one
process for the list), `aspell -a` and `hunspell -a -d en_US` (one process
each, the list piped in). Reports per checker the top-1 rate (the first
suggestion is the original word) and words per second (wall time of the
whole list).

usage: alpharec_spell_compare.py --tool tvo-alpharec-dict --dict DictEng.dat
           [--words 3000] [--seed 30]
"""

import argparse
import random
import re
import subprocess
import sys
import time

WORDS = "/usr/share/dict/american-english"

# (correct, as read) pairs; the ending rules apply at the end of a word only.
ENDINGS = [("es", "cs"), ("ed", "cd"), ("er", "cr"), ("est", "cst"), ("ing", "iny")]
INSIDE = [("fi", "h"), ("m", "rn"), ("d", "cl"), ("w", "vv"), ("l", "I"), ("b", "h"), ("in", "m")]


def make_list(count, seed):
    rng = random.Random(seed)
    words = []
    with open(WORDS, encoding="utf-8", errors="replace") as f:
        for line in f:
            w = line.strip()
            if 4 <= len(w) <= 14 and w.isascii() and w.isalpha() and w.islower():
                words.append(w)
    pairs = []
    while len(pairs) < count:
        w = rng.choice(words)
        options = []
        for good, bad in ENDINGS:
            if w.endswith(good):
                options.append(w[: -len(good)] + bad)
        for good, bad in INSIDE:
            for m in re.finditer(good, w):
                options.append(w[: m.start()] + bad + w[m.end():])
        if options:
            pairs.append((w, rng.choice(options)))
    return pairs


def run_ours(tool, dictionary, seen):
    start = time.perf_counter()
    out = subprocess.run([tool, "spell", dictionary], input="\n".join(seen) + "\n", capture_output=True,
                         text=True, check=True)
    elapsed = time.perf_counter() - start
    return [line.split("\t")[0] for line in out.stdout.splitlines()], elapsed


def run_ispell_pipe(command, seen):
    """aspell/hunspell -a: '*' correct, '& word n off: s1, s2', '#' nothing."""
    start = time.perf_counter()
    out = subprocess.run(command, input="".join("^%s\n" % w for w in seen), capture_output=True, text=True,
                         check=True)
    elapsed = time.perf_counter() - start
    firsts, current = [], None
    lines = out.stdout.splitlines()[1:]  # the version banner
    i = 0
    for w in seen:
        answer = None
        while i < len(lines) and lines[i] == "":
            i += 1
        if i < len(lines):
            line = lines[i]
            i += 1
            if line.startswith("*") or line.startswith("+") or line.startswith("-"):
                answer = w
            elif line.startswith("&"):
                answer = line.split(":", 1)[1].split(",")[0].strip()
            else:
                answer = ""
            # one blank line ends the answers of a line
        firsts.append(answer or "")
        current = None
    del current
    return firsts, elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--dict", required=True)
    parser.add_argument("--words", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=30)
    args = parser.parse_args()
    pairs = make_list(args.words, args.seed)
    truth = [p[0] for p in pairs]
    seen = [p[1] for p in pairs]
    checkers = [
        ("ours (StrMatch)", lambda: run_ours(args.tool, args.dict, seen)),
        ("aspell -a", lambda: run_ispell_pipe(["aspell", "-a", "--lang=en_US"], seen)),
        ("hunspell -a", lambda: run_ispell_pipe(["hunspell", "-a", "-d", "en_US"], seen)),
    ]
    print("%d words, one confusion each (seed %d)" % (len(pairs), args.seed))
    print("%-18s %8s %12s" % ("checker", "top-1", "words/s"))
    for name, run in checkers:
        firsts, elapsed = run()
        right = sum(1 for t, f in zip(truth, firsts) if f == t)
        print("%-18s %7.2f%% %12.0f" % (name, 100.0 * right / len(truth), len(truth) / elapsed), flush=True)


if __name__ == "__main__":
    sys.exit(main())
