#!/usr/bin/env python3
"""tvo-correct's spelling corrections beside aspell and hunspell.

Makes the English-German FreeDict glossary (tvo-freedict2tvg, tvo-compile),
then a seeded list of one-edit misspellings of its headwords: 250 each of
deletion, insertion, substitution and transposition, of single-word
headwords in lower-case a-z of 5 to 12 letters that aspell and hunspell
(en_US) both accept, each misspelling distinct, no headword, and not
accepted by aspell. Three checkers take the whole list in one process each,
start-up included: `tvo-correct --words` on the glossary, `aspell -a -d en_US`
and `hunspell -a -d en_US`. Each runs three times; words/s is of the median
time, "CPU w/s" of the median CPU time of its process (user and system,
which the machine's load disturbs less). Reports per checker both rates,
top-1 (the first suggestion is the intended word), top-5 (the intended
word is among the first five distinct suggestions, case folded), the mean
number of distinct suggestions, and top-1/top-5 per edit kind, with the
load average when the run began.

With --replies FILE, tvo-correct's whole reply text is written to FILE when
FILE does not exist yet, and otherwise compared with it: a change to the
engine meant to keep its answers (a faster walk) is checked against the
replies saved before it. With --baseline TOOL, another tvo-correct (a build
from before a change) is timed in the same run, after the current one, and
its replies must equal the current one's.

usage: corrections_compare.py [--build build/release] [--seed 7] [--per-kind 250]
           [--source /usr/share/dictd/freedict-eng-deu] [--keep FOLDER] [--replies FILE]
           [--baseline TOOL]
"""

import argparse
import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time

KINDS = ("deletion", "insertion", "substitution", "transposition")
LETTERS = "abcdefghijklmnopqrstuvwxyz"
ASPELL_LIST = ["aspell", "list", "-d", "en_US"]
HUNSPELL_LIST = ["hunspell", "-l", "-d", "en_US"]


def headwords(index_path):
    """The dictd index's headwords (the text before the first tab)."""
    words = set()
    with open(index_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            words.add(line.split("\t", 1)[0])
    return words


def ispell_answers(command, words):
    """Drives `-a` mode: one line per word ('^' keeps it literal); '*', '+'
    and '-' accept it, '& word n off: s1, s2' suggests, '#' has nothing.
    Returns per word None when accepted, else its suggestions."""
    out = subprocess.run(command, input="".join("^%s\n" % w for w in words), capture_output=True, text=True,
                         check=True)
    lines = [line for line in out.stdout.splitlines()[1:] if line != ""]  # the version banner, blank ends
    if len(lines) != len(words):
        raise SystemExit("%s: %d answers for %d words" % (command[0], len(lines), len(words)))
    answers = []
    for line in lines:
        if line[:1] in "*+-":
            answers.append(None)
        elif line.startswith("&"):
            answers.append([s.strip() for s in line.split(":", 1)[1].split(",")])
        else:
            answers.append([])
    return answers


def accepted(command, words):
    """The words a checker's list mode (`aspell list`, `hunspell -l`: it
    prints the words it rejects) accepts; no suggestions are made."""
    out = subprocess.run(command, input="".join(w + "\n" for w in words), capture_output=True, text=True,
                         check=True)
    return set(words) - set(out.stdout.split())


def misspell(rng, word, kind):
    i = rng.randrange(len(word))
    if kind == "deletion":
        return word[:i] + word[i + 1:]
    if kind == "insertion":
        i = rng.randrange(len(word) + 1)
        return word[:i] + rng.choice(LETTERS) + word[i:]
    if kind == "substitution":
        return word[:i] + rng.choice([c for c in LETTERS if c != word[i]]) + word[i + 1:]
    i = rng.randrange(len(word) - 1)
    if word[i] == word[i + 1]:
        return None
    return word[:i] + word[i + 1] + word[i] + word[i + 2:]


def make_list(index_path, per_kind, seed):
    heads = headwords(index_path)
    plain = sorted(w for w in heads if 5 <= len(w) <= 12 and all(c in LETTERS for c in w))
    known = accepted(ASPELL_LIST, plain) & accepted(HUNSPELL_LIST, plain)
    bases = [w for w in plain if w in known]
    rng = random.Random(seed)
    folded = {h.casefold() for h in heads}
    pairs, seen = [], set()
    for kind in KINDS:
        chosen = 0
        while chosen < per_kind:
            # Draw a batch, then drop what aspell accepts, in one aspell run.
            batch = []
            while len(batch) < 2 * (per_kind - chosen):
                intended = rng.choice(bases)
                wrong = misspell(rng, intended, kind)
                if wrong and wrong not in seen and wrong.casefold() not in folded:
                    seen.add(wrong)
                    batch.append((intended, wrong, kind))
            words = accepted(ASPELL_LIST, [b[1] for b in batch])
            for item in batch:
                if item[1] not in words and chosen < per_kind:
                    pairs.append(item)
                    chosen += 1
    return pairs, len(bases)


def ours(tool, glossary, phonetic, key, words_file, words, replies=None):
    out = subprocess.run([tool, "--phonetic-data", phonetic, "--stamp-key", key, glossary, "--words", words_file],
                         capture_output=True, text=True)
    if out.returncode not in (0, 3):
        raise SystemExit("tvo-correct failed (%d): %s" % (out.returncode, out.stderr))
    if replies is not None:
        replies.append(out.stdout)
    answers, current = [], None
    for line in out.stdout.splitlines():
        if line.startswith("  "):
            term = line[2:].split("\t", 1)[0]
            if term not in current:
                current.append(term)
        else:
            current = []
            answers.append(current)
    if len(answers) != len(words):
        raise SystemExit("tvo-correct: %d answers for %d words" % (len(answers), len(words)))
    return answers


def timed(run, repeats=3):
    """The answers, the median wall time and the median CPU time (user and
    system) of the checker's process over the runs."""
    times, cpu, answers = [], [], None
    for _ in range(repeats):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        answers = run()
        times.append(time.perf_counter() - start)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return answers, statistics.median(times), statistics.median(cpu)


def distinct_folded(suggestions):
    out = []
    for s in suggestions:
        if s.casefold() not in out:
            out.append(s.casefold())
    return out


def score(pairs, answers):
    rows = {}
    for kind in KINDS + ("all",):
        rows[kind] = [0, 0, 0]
    total_suggestions = 0
    for (intended, _, kind), suggestions in zip(pairs, answers):
        top = distinct_folded(suggestions or [])
        total_suggestions += len(top)
        for k in (kind, "all"):
            rows[k][0] += 1
            rows[k][1] += 1 if top[:1] == [intended] else 0
            rows[k][2] += 1 if intended in top[:5] else 0
    return rows, total_suggestions / len(pairs)


def run(command, cwd=None):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, cwd=cwd)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release", help="the release build tree (default build/release)")
    parser.add_argument("--source", default="/usr/share/dictd/freedict-eng-deu",
                        help="the dictd glossary, without .index/.dict.dz")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--per-kind", type=int, default=250)
    parser.add_argument("--keep", help="a folder to keep the glossary and the word list in")
    parser.add_argument("--replies", help="tvo-correct's replies: saved when the file is new, else compared")
    parser.add_argument("--baseline", help="another tvo-correct to time in the same run (none by default); its "
                                           "replies must equal the current one's")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tool = os.path.join(build, "tools/correct/tvo-correct")
    phonetic = os.path.join(build, "data/metaphone.dat")
    key = os.path.join(build, "tools/mkphon/test_key.txt")

    with tempfile.TemporaryDirectory() as scratch:
        folder = args.keep or scratch
        os.makedirs(folder, exist_ok=True)
        glossary = os.path.join(folder, "eng-deu.tvd")
        if not os.path.exists(glossary):
            pass_file = os.path.join(folder, "pass.txt")
            with open(pass_file, "w") as f:
                f.write("test-only signature key, never for real files")
            source = os.path.join(folder, "eng-deu.tvg")
            run([os.path.join(build, "tools/freedict2tvg/tvo-freedict2tvg"), "--pass-file", pass_file, args.source,
                 source])
            run([os.path.join(build, "tools/compile/tvo-compile"), "--phonetic-data", phonetic, "--stamp-key", key,
                 source, "-o", glossary])
        pairs, bases = make_list(args.source + ".index", args.per_kind, args.seed)
        words = [p[1] for p in pairs]
        words_file = os.path.join(folder, "misspellings.txt")
        with open(words_file, "w") as f:
            f.write("".join(w + "\n" for w in words))
        with open(os.path.join(folder, "misspellings_intended.tsv"), "w") as f:
            f.write("".join("%s\t%s\t%s\n" % p for p in pairs))

        replies = []
        checkers = [
            ("tvo-correct --words", lambda: ours(tool, glossary, phonetic, key, words_file, words, replies)),
        ]
        baseline_replies = []
        if args.baseline:
            baseline = os.path.abspath(args.baseline)
            checkers.append(("baseline --words",
                             lambda: ours(baseline, glossary, phonetic, key, words_file, words, baseline_replies)))
        checkers += [
            ("aspell -a", lambda: ispell_answers(["aspell", "-a", "-d", "en_US"], words)),
            ("hunspell -a", lambda: ispell_answers(["hunspell", "-a", "-d", "en_US"], words)),
        ]
        print("%d one-edit misspellings (%d of each kind, seed %d) of %d eng-deu headwords that aspell and hunspell "
              "accept; median of 3 runs; load %s on %d cores" % (len(pairs), args.per_kind, args.seed, bases,
                                                                  " ".join("%.2f" % v for v in os.getloadavg()),
                                                                  os.cpu_count()))
        # words/s of the wall time; "CPU w/s" of the checker's own CPU time,
        # which the machine's load disturbs less.
        print("%-20s %9s %9s %7s %7s %9s  %s" % ("checker", "words/s", "CPU w/s", "top-1", "top-5", "mean sugg",
                                                 "  ".join("%s top-1/top-5" % k for k in KINDS)))
        for name, command in checkers:
            answers, elapsed, cpu = timed(command)
            rows, mean = score(pairs, answers)
            kinds = "  ".join("%s %.3f/%.3f" % (" " * (len(k) + 1), rows[k][1] / rows[k][0], rows[k][2] / rows[k][0])
                              for k in KINDS)
            print("%-20s %9.0f %9.0f %7.3f %7.3f %9.2f  %s" % (name, len(words) / elapsed,
                                                               len(words) / cpu if cpu > 0 else 0.0,
                                                               rows["all"][1] / len(pairs), rows["all"][2] / len(pairs),
                                                               mean, kinds), flush=True)
        if args.replies:
            check_replies(args.replies, replies)
        if args.baseline:
            if any(r != replies[0] for r in baseline_replies):
                raise SystemExit("the baseline tvo-correct replied differently")
            print("baseline replies equal to the current ones")


def check_replies(path, replies):
    """Every run's replies equal, and equal to the saved ones if any."""
    if any(r != replies[0] for r in replies):
        raise SystemExit("tvo-correct: the runs replied differently")
    if not os.path.exists(path):
        with open(path, "w", encoding="utf-8") as f:
            f.write(replies[0])
        print("replies saved to %s" % path)
        return
    with open(path, encoding="utf-8") as f:
        saved = f.read()
    if saved != replies[0]:
        old, new = saved.splitlines(), replies[0].splitlines()
        first = next((i for i, (a, b) in enumerate(zip(old, new)) if a != b), min(len(old), len(new)))
        raise SystemExit("tvo-correct: replies differ from %s from line %d" % (path, first + 1))
    print("replies equal to %s" % path)


if __name__ == "__main__":
    sys.exit(main())
