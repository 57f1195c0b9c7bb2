#!/usr/bin/env python3
"""The English word list of libspellfix.so beside hunspell and aspell.

One run, same words for every checker:
  1. StringInDict on a seeded word mix (list words in mixed case, words of the
     large American list that the small one lacks, misspellings of list
     words), timed in process by spellfix_words; `hunspell -l -d en_US` and
     `aspell list -d en_US` read the same words, each start-up (the same run
     on one word) subtracted. Reports words per second and agreement.
  2. EngLoadDictionary plus EngFreeDictionary: median, 90th centile and worst
     of many pairs.
  3. EngSpellCheck on seeded OCR misreads of list words, the true letter
     among each misread position's first three candidates, beside
     `aspell -a` on the misread words (each position's first candidate).
     Reports top-1 (the first suggestion is the true word) and words per
     second.
The machine's load average is printed with the figures.

usage: spellfix_compare.py --helper build/release/bench/ocr/spellfix_words
           --bundle build/release/ocr/bundle [--words 100000] [--checks 3000] [--seed 51]
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

SMALL = "/usr/share/dict/american-english-small"
LARGE = "/usr/share/dict/american-english"

# Letters an OCR pass confuses with each other (a misread shows the wrong
# one first and the true one second or third).
CONFUSED = {
    "a": "oe", "b": "hd", "c": "eo", "d": "bo", "e": "co", "f": "tl", "g": "qy", "h": "bn", "i": "lj",
    "j": "il", "k": "hx", "l": "it", "m": "nw", "n": "mh", "o": "ca", "p": "qb", "q": "gp", "r": "nt",
    "s": "ze", "t": "fl", "u": "vn", "v": "uy", "w": "vm", "x": "kz", "y": "vg", "z": "sx",
}


def ascii_words(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [w for w in (line.strip() for line in f) if w and w.isascii() and w.isalpha()]


def mixed_case(rng, w):
    kind = rng.randrange(3)
    return w.upper() if kind == 0 else w.capitalize() if kind == 1 else w.lower()


def misspell(rng, w):
    i = rng.randrange(len(w))
    kind = rng.randrange(3)
    if kind == 0 and len(w) > 2:
        return w[:i] + w[i + 1:]
    if kind == 1:
        return w[:i] + rng.choice("abcdefghijklmnopqrstuvwxyz") + w[i:]
    return w[:i] + rng.choice(CONFUSED[w[i].lower()] if w[i].lower() in CONFUSED else "e") + w[i + 1:]


def make_mix(count, seed, small, large):
    rng = random.Random(seed)
    small_set = set(w.lower() for w in small)
    outside = [w for w in large if w.lower() not in small_set]
    words = []
    for _ in range(count):
        r = rng.random()
        if r < 0.5:
            words.append(mixed_case(rng, rng.choice(small)))
        elif r < 0.75:
            words.append(rng.choice(outside))
        else:
            words.append(misspell(rng, rng.choice(small)))
    return words


def make_misreads(count, seed, small):
    """(true word, records text, first-candidate reading) triples."""
    rng = random.Random(seed)
    pool = [w for w in small if w.islower() and 4 <= len(w) <= 12]
    out = []
    while len(out) < count:
        w = rng.choice(pool)
        spots = rng.sample(range(len(w)), k=min(len(w), rng.choice([1, 1, 2])))
        text, seen = "", ""
        for i, c in enumerate(w):
            if i in spots and c in CONFUSED:
                wrong = CONFUSED[c]
                rank = rng.choice([1, 2])  # the true letter second or third
                cands = [wrong[0], wrong[1]]
                cands.insert(rank, c)
                text += "[" + "".join(cands) + "]"
                seen += cands[0]
            else:
                text += c
                seen += c
        if seen != w:
            out.append((w, text, seen))
    return out


def timed(cmd, text):
    start = time.perf_counter()
    out = subprocess.run(cmd, input=text, capture_output=True, text=True, check=True)
    return out.stdout, time.perf_counter() - start


def peer_unknown(cmd, words):
    """The words the peer lists as unknown, and its time less its start-up."""
    _, empty = timed(cmd, "a\n")
    out, elapsed = timed(cmd, "\n".join(words) + "\n")
    return set(out.split()), max(elapsed - empty, 1e-9)


def aspell_first(words):
    """aspell -a's first suggestion per word ("=" when it takes it as correct)."""
    _, empty = timed(["aspell", "-a", "-d", "en_US"], "a\n")
    out, elapsed = timed(["aspell", "-a", "-d", "en_US"], "".join("^" + w + "\n" for w in words))
    firsts = []
    for line in out.splitlines()[1:]:
        if not line:
            continue
        if line[0] in "*+-":
            firsts.append("=")
        elif line[0] == "&":
            firsts.append(line.split(": ", 1)[1].split(", ")[0])
        elif line[0] == "#":
            firsts.append("-")
    return firsts, max(elapsed - empty, 1e-9)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--helper", required=True)
    p.add_argument("--bundle", required=True)
    p.add_argument("--words", type=int, default=100000)
    p.add_argument("--checks", type=int, default=3000)
    p.add_argument("--loads", type=int, default=2000)
    p.add_argument("--seed", type=int, default=51)
    a = p.parse_args()

    small, large = ascii_words(SMALL), ascii_words(LARGE)
    print(f"load average before: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    with tempfile.TemporaryDirectory() as tmp:
        mix = make_mix(a.words, a.seed, small, large)
        mix_file = os.path.join(tmp, "mix.txt")
        with open(mix_file, "w") as f:
            f.write("\n".join(mix) + "\n")
        out = subprocess.run([a.helper, a.bundle, "lookup", mix_file], capture_output=True, text=True, check=True)
        lines = out.stdout.split("\n")
        ours = [line == "1" for line in lines[: len(mix)]]
        ours_s = float(lines[len(mix)].split()[1])
        print(f"StringInDict: {len(mix)} words, {sum(ours)} found, {len(mix) / ours_s / 1e6:.2f} M words/s")
        for name, cmd in (("hunspell", ["hunspell", "-l", "-d", "en_US"]),
                          ("aspell", ["aspell", "list", "-d", "en_US"])):
            unknown, secs = peer_unknown(cmd, mix)
            theirs = [w not in unknown for w in mix]
            agree = sum(x == y for x, y in zip(ours, theirs)) / len(mix)
            rate = len(mix) / secs
            print(f"  {name}: {rate / 1e6:.3f} M words/s; ours {len(mix) / ours_s / rate:.1f}x; "
                  f"agreement {100 * agree:.1f}%")

        out = subprocess.run([a.helper, a.bundle, "load", str(a.loads)], capture_output=True, text=True, check=True)
        med, p90, worst = out.stdout.split()[1:4]
        print(f"EngLoadDictionary + EngFreeDictionary: median {med} us, 90% {p90} us, worst {worst} us "
              f"over {a.loads} pairs")

        reads = make_misreads(a.checks, a.seed + 1, small)
        check_file = os.path.join(tmp, "checks.txt")
        with open(check_file, "w") as f:
            f.write("\n".join(text for _, text, _ in reads) + "\n")
        out = subprocess.run([a.helper, a.bundle, "check", check_file], capture_output=True, text=True, check=True)
        lines = out.stdout.split("\n")
        firsts = lines[: len(reads)]
        secs = float(lines[len(reads)].split()[1])
        top1 = sum(f == w for f, (w, _, _) in zip(firsts, reads)) / len(reads)
        peer, peer_secs = aspell_first([seen for _, _, seen in reads])
        peer_top1 = sum(f == w for f, (w, _, _) in zip(peer, reads)) / len(reads)
        print(f"EngSpellCheck: {len(reads)} misreads, top-1 {100 * top1:.1f}%, "
              f"{len(reads) / secs / 1e3:.1f} k words/s")
        print(f"  aspell -a: top-1 {100 * peer_top1:.1f}%, {len(reads) / peer_secs / 1e3:.1f} k words/s; "
              f"ours {peer_secs / secs:.1f}x")
    print(f"load average after: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    sys.exit(main())
