#!/usr/bin/env python3
"""The Hebrew analyser and the Hebrew corrections beside hunspell-he.

Makes the Hebrew morphology dictionary from the installed hunspell-he
(tvo-hebdict, tvo-compile; nothing of it is kept unless --keep says where),
then, in one run:

1. Base forms. A seeded generator takes 10,000 distinct forms of he_IL.dic,
   each bare or behind one particle prefix rule of its flags whose condition
   holds (half of the draws prefixed; a form whose flags need a prefix always
   gets one), kept when `hunspell -s -d he_IL` accepts them. `tvo-heb analyse
   --words` and `hunspell -s` each take the whole list in one process. A word
   hits when every stem hunspell gives for it is among our base forms; the
   share that also gets a base form shorter than the stem is reported beside
   it. Each miss is classed: "particles" when no particle split of ours
   leaves the stem (the particle table lacks the combination), "conversion"
   when the stem analysed alone does not find itself (the dictionary lacks
   it), else "analyser". Words/s with start-up is of the whole run; without,
   of the run less a one-word run; each the median of three. A run's time
   is the checker process's own, start to exit: the benchmark's decoding and
   parsing of the output come after.

2. Corrections. 500 seeded one-edit misspellings of those forms (125 each of
   deletion, insertion, substitution and transposition of Hebrew letters),
   distinct, rejected by `hunspell -l -d he_IL`. `tvo-correct --words` on the
   dictionary and `hunspell -a -d he_IL` each take the list once. Our
   corrections are dictionary terms, the base forms of the alternatives, and
   hunspell's are whole words: for both, a suggestion is right when it is the
   intended word or one of hunspell's stems of it. Top-1 and top-5 are over
   the first one and five distinct suggestions. A second line of ours also
   takes as right any base form of the intended word (the entries a click on
   it looks up).

3. Roots. `tvo-heb analyse --words` over the 200 verb forms of
   verb_roots.tsv (form, root, pattern and tense): recall of the root among
   the roots found, as written there and with its weak letters dropped (a
   middle vav or yod, a last he, a first nun or yod), which is how the
   analyser writes the roots whose letters a form does not all keep; with
   the mean number of roots found per form.

usage: hebrew_compare.py [--build build/release] [--seed 11] [--count 10000] [--misspellings 500]
           [--keep FOLDER] [--misses N]
"""

import argparse
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time

AFF = "/usr/share/hunspell/he_IL.aff"
DIC = "/usr/share/hunspell/he_IL.dic"
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "corrections"))
from corrections_compare import ispell_answers, ours, timed  # noqa: E402
LETTERS = "אבגדהוזחטיכלמנסעפצקרשתךםןףץ"
FINALS = str.maketrans("ךםןףץ", "כמנפצ")
KINDS = ("deletion", "insertion", "substitution", "transposition")


def read_affixes(path):
    """Prefix rules by flag: (append, compiled condition); the flags a form
    needs an affix for."""
    rules, needs = {}, set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and parts[0] == "NEEDAFFIX":
                needs.add(parts[1])
            if len(parts) >= 5 and parts[0] == "PFX":
                strip, append, condition = parts[2], parts[3], parts[4]
                if strip != "0":
                    raise SystemExit("%s: a prefix rule that strips letters: %s" % (path, line.strip()))
                rules.setdefault(parts[1], []).append((append.split("/")[0], re.compile(condition)))
    return rules, needs


def read_entries(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        next(f)  # the count
        for line in f:
            word, _, flags = line.rstrip("\n").partition("/")
            if word:
                entries.append((word, flags))
    return entries


def run_checker(command, data=None):
    """Runs a checker: its exit status, standard output and error, and the
    wall time of the process alone (its output read as bytes; decoding and
    parsing come after the clock stops)."""
    start = time.perf_counter()
    out = subprocess.run(command, input=data, capture_output=True)
    elapsed = time.perf_counter() - start
    return out.returncode, out.stdout.decode("utf-8"), out.stderr.decode("utf-8", "replace"), elapsed


def timed_checker(run, repeats=3):
    """The answers and the median process time of run, which returns both."""
    times, answers = [], None
    for _ in range(repeats):
        answers, elapsed = run()
        times.append(elapsed)
    return answers, statistics.median(times)


def hunspell_stems(words, with_time=False):
    """`hunspell -s`: per word its stems, empty when rejected."""
    status, stdout, stderr, elapsed = run_checker(["hunspell", "-s", "-d", "he_IL"],
                                                  "".join(w + "\n" for w in words).encode("utf-8"))
    if status != 0:
        raise SystemExit("hunspell -s failed (%d): %s" % (status, stderr))
    groups = stdout.split("\n\n")
    if groups and groups[-1].strip() == "":
        groups.pop()
    if len(groups) != len(words):
        raise SystemExit("hunspell -s: %d answers for %d words" % (len(groups), len(words)))
    stems = []
    for group in groups:
        found = []
        for line in group.strip("\n").split("\n"):
            parts = line.split()
            if len(parts) >= 2 and parts[1] not in found:
                found.append(parts[1])
        stems.append(found)
    return (stems, elapsed) if with_time else stems


def make_forms(rng, count):
    rules, needs = read_affixes(AFF)
    entries = read_entries(DIC)
    forms, seen = [], set()
    while len(forms) < count:
        batch = []
        while len(batch) < 2 * (count - len(forms)):
            word, flags = rng.choice(entries)
            options = [(a, c) for flag in flags for (a, c) in rules.get(flag, []) if c.match(word)]
            must = any(flag in needs for flag in flags)
            if options and (must or rng.random() < 0.5):
                append, _ = rng.choice(options)
                form = append + word
            elif must:
                continue
            else:
                form = word
            if form not in seen:
                seen.add(form)
                batch.append(form)
        for form, stems in zip(batch, hunspell_stems(batch)):
            if stems and len(forms) < count:
                forms.append((form, stems))
    return forms


def rejected(words):
    out = subprocess.run(["hunspell", "-l", "-d", "he_IL"], input="".join(w + "\n" for w in words),
                         capture_output=True, text=True, check=True)
    return set(out.stdout.split())


def misspell(rng, word, kind):
    i = rng.randrange(len(word))
    if kind == "deletion":
        return word[:i] + word[i + 1:] if len(word) > 2 else None
    if kind == "insertion":
        i = rng.randrange(len(word) + 1)
        return word[:i] + rng.choice(LETTERS) + word[i:]
    if kind == "substitution":
        return word[:i] + rng.choice([c for c in LETTERS if c != word[i]]) + word[i + 1:]
    if len(word) < 2:
        return None
    i = rng.randrange(len(word) - 1)
    if word[i] == word[i + 1]:
        return None
    return word[:i] + word[i + 1] + word[i] + word[i + 2:]


def make_misspellings(rng, forms, per_kind):
    pool = [f for f in forms if len(f[0]) >= 3 and all(c in LETTERS for c in f[0])]
    known = {f[0] for f in forms}
    pairs, seen = [], set()
    for kind in KINDS:
        chosen = 0
        while chosen < per_kind:
            batch = []
            while len(batch) < 2 * (per_kind - chosen):
                intended, stems = rng.choice(pool)
                wrong = misspell(rng, intended, kind)
                if wrong and wrong not in seen and wrong not in known:
                    seen.add(wrong)
                    batch.append((intended, stems, wrong, kind))
            bad = rejected([b[2] for b in batch])
            for item in batch:
                if item[2] in bad and chosen < per_kind:
                    pairs.append(item)
                    chosen += 1
    return pairs


def heb_blocks(text):
    """tvo-heb analyse's output: per word (its heading line) the base forms,
    the roots and the particle splits that may be followed by a word."""
    blocks, current = [], None
    for line in text.splitlines():
        if not line.startswith("  "):
            current = {"word": line, "bases": [], "roots": [], "splits": []}
            blocks.append(current)
        elif line.startswith("  base forms:"):
            current["bases"] = line.split(":", 1)[1].split()
        elif line.startswith("  root: "):
            current["roots"].append(line[8:].split(" ", 1)[0])
        elif line.startswith("  splits:"):
            for split in line.split(":", 1)[1].split(";"):
                parts = split.split()
                if parts and (parts[1:2] == ["noun"] or parts[-1] != "verbs=0"):
                    current["splits"].append(int(parts[0]))
    return blocks


def run_heb(build, dictionary, words_file, expected, with_time=False):
    status, stdout, stderr, elapsed = run_checker([os.path.join(build, "tools/heb/tvo-heb"), "--dict", dictionary,
                                                   "analyse", "--words", words_file])
    if status not in (0, 3):
        raise SystemExit("tvo-heb failed (%d): %s" % (status, stderr))
    blocks = heb_blocks(stdout)
    if len(blocks) != expected:
        raise SystemExit("tvo-heb: %d analyses for %d words" % (len(blocks), expected))
    return (blocks, elapsed) if with_time else blocks


def write_words(path, words):
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(w + "\n" for w in words))


def weak_dropped(root):
    """The root as the analyser writes it when a form keeps not all of its
    letters: a middle vav or yod, a last he, a first nun or yod left out."""
    plain = root.translate(FINALS)
    forms = {plain}
    if len(plain) == 3:
        if plain[1] in "וי":
            forms.add(plain[0] + plain[2])
        if plain[2] == "ה":
            forms.add(plain[:2])
        if plain[0] in "ני":
            forms.add(plain[1:])
    return forms


def build_dictionary(build, folder):
    dictionary = os.path.join(folder, "he-morph.tvd")
    if os.path.exists(dictionary):
        return dictionary
    pass_file = os.path.join(folder, "pass.txt")
    with open(pass_file, "w") as f:
        f.write("test-only signature key, never for real files")
    source = os.path.join(folder, "he-morph.tvg")
    subprocess.run([os.path.join(build, "tools/hebdict/tvo-hebdict"), "-q", "--pass-file", pass_file, "--aff", AFF,
                    "--dic", DIC, "-o", source], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([os.path.join(build, "tools/compile/tvo-compile"), "--phonetic-data",
                    os.path.join(build, "data/metaphone.dat"), "--stamp-key",
                    os.path.join(build, "tools/mkphon/test_key.txt"), source, "-o", dictionary], check=True,
                   stdout=subprocess.DEVNULL)
    return dictionary


def base_forms(args, build, dictionary, folder, forms):
    words = [f[0] for f in forms]
    words_file = os.path.join(folder, "forms.txt")
    write_words(words_file, words)
    one_file = os.path.join(folder, "one.txt")
    write_words(one_file, words[:1])
    blocks, ours_time = timed_checker(lambda: run_heb(build, dictionary, words_file, len(words), True))
    _, ours_start = timed_checker(lambda: run_heb(build, dictionary, one_file, 1, True))
    _, hun_time = timed_checker(lambda: hunspell_stems(words, True))
    _, hun_start = timed_checker(lambda: hunspell_stems(words[:1], True))

    hits = shorter = any_hit = 0
    misses = {"particles": [], "conversion": [], "analyser": []}
    unreached = []
    for (word, stems), block in zip(forms, blocks):
        bases = set(block["bases"])
        if any(s in bases for s in stems):
            any_hit += 1
        if all(s in bases for s in stems):
            hits += 1
            if any(len(b) < min(len(s) for s in stems) for b in bases):
                shorter += 1
            continue
        stem = next(s for s in stems if s not in bases)
        if len(word) - len(stem) not in block["splits"] or not word.endswith(stem):
            misses["particles"].append((word, stem))
        else:
            unreached.append((word, stem))
    if unreached:
        stems_file = os.path.join(folder, "stems.txt")
        write_words(stems_file, [u[1] for u in unreached])
        for (word, stem), block in zip(unreached, run_heb(build, dictionary, stems_file, len(unreached))):
            misses["conversion" if stem not in block["bases"] else "analyser"].append((word, stem))

    n = len(words)
    print("Base forms: %d forms of hunspell-he (seed %d) that hunspell -s accepts; median of 3 runs" % (n, args.seed))
    print("  stem among ours: %.4f (target 0.95; any of several stems: %.4f); also a shorter base form: %.4f"
          % (hits / n, any_hit / n, shorter / n))
    print("  misses: %s" % ", ".join("%s %d" % (k, len(v)) for k, v in misses.items()))
    splittable = n - len(misses["particles"])
    print("  stem among ours over the %d forms whose particles the table splits: %.4f"
          % (splittable, hits / max(splittable, 1)))
    for kind, items in misses.items():
        for word, stem in items[:args.misses]:
            print("    %s: %s (stem %s)" % (kind, word, stem))
    print("  %-22s %12s %15s %10s" % ("checker", "words/s", "without start", "start s"))
    for name, total, start in (("tvo-heb analyse", ours_time, ours_start), ("hunspell -s", hun_time, hun_start)):
        print("  %-22s %12.0f %15.0f %10.3f" % (name, n / total, n / max(total - start, 1e-9), start))
    print("  ratio ours/hunspell with start-up %.2f, without %.2f"
          % (hun_time / ours_time, (hun_time - hun_start) / max(ours_time - ours_start, 1e-9)), flush=True)


def score(pairs, answers, extra=None):
    rows = {k: [0, 0, 0] for k in KINDS + ("all",)}
    total = 0
    for n, ((intended, stems, _, kind), suggestions) in enumerate(zip(pairs, answers)):
        right = {intended, *stems} | (extra[n] if extra else set())
        total += len(suggestions)
        first = [i for i, s in enumerate(suggestions) if s in right]
        for k in (kind, "all"):
            rows[k][0] += 1
            rows[k][1] += 1 if first and first[0] == 0 else 0
            rows[k][2] += 1 if first and first[0] < 5 else 0
    return rows, total / len(pairs)


def corrections(args, build, dictionary, folder, forms):
    rng = random.Random(args.seed + 1)
    pairs = make_misspellings(rng, forms, args.misspellings // len(KINDS))
    words = [p[2] for p in pairs]
    words_file = os.path.join(folder, "misspellings.txt")
    write_words(words_file, words)
    with open(os.path.join(folder, "misspellings_intended.tsv"), "w", encoding="utf-8") as f:
        f.write("".join("%s\t%s\t%s\t%s\n" % (p[0], " ".join(p[1]), p[2], p[3]) for p in pairs))
    print("Corrections: %d one-edit misspellings (%d of each kind) that hunspell rejects; one run each"
          % (len(pairs), len(pairs) // len(KINDS)))
    print("  %-28s %9s %7s %7s %9s  %s" % ("checker", "words/s", "top-1", "top-5", "mean sugg",
                                            "  ".join("%s top-1/top-5" % k for k in KINDS)))
    # The entries the intended word itself is looked up under.
    intended_file = os.path.join(folder, "intended.txt")
    write_words(intended_file, [p[0] for p in pairs])
    entries = [set(b["bases"]) for b in run_heb(build, dictionary, intended_file, len(pairs))]
    speeds = []
    tool = os.path.join(build, "tools/correct/tvo-correct")
    phonetic = os.path.join(build, "data/metaphone.dat")
    key = os.path.join(build, "tools/mkphon/test_key.txt")
    for name, command in (("tvo-correct --words", lambda: ours(tool, dictionary, phonetic, key, words_file, words)),
                          ("hunspell -a", lambda: ispell_answers(["hunspell", "-a", "-d", "he_IL"], words))):
        answers, elapsed, _ = timed(command, 1)
        answers = [list(dict.fromkeys(a or [])) for a in answers]
        speeds.append(len(words) / elapsed)
        for label, extra in (("", None), (" +entries", entries)):
            if extra and not name.startswith("tvo"):
                continue
            rows, mean = score(pairs, answers, extra)
            kinds = "  ".join("%s %.3f/%.3f" % (" " * (len(k) + 1), rows[k][1] / rows[k][0],
                                                rows[k][2] / rows[k][0]) for k in KINDS)
            print("  %-28s %9.1f %7.3f %7.3f %9.2f  %s" % (name + label, len(words) / elapsed,
                                                             rows["all"][1] / len(pairs), rows["all"][2] / len(pairs),
                                                             mean, kinds), flush=True)
    print("  speed ratio ours/hunspell %.1f (target 5)" % (speeds[0] / speeds[1]))


def roots(args, build, dictionary, folder):
    listed = []
    with open(os.path.join(HERE, "verb_roots.tsv"), encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                form, root, note = line.rstrip("\n").split("\t")
                listed.append((form, root, note))
    words_file = os.path.join(folder, "verb_forms.txt")
    write_words(words_file, [l[0] for l in listed])
    blocks = run_heb(build, dictionary, words_file, len(listed))
    exact = weak = found = 0
    missed = []
    for (form, root, note), block in zip(listed, blocks):
        got = {r.translate(FINALS) for r in block["roots"]}
        found += len(got)
        if root.translate(FINALS) in got:
            exact += 1
        if got & weak_dropped(root):
            weak += 1
        else:
            missed.append((form, root, note))
    n = len(listed)
    print("Roots: %d verb forms of verb_roots.tsv" % n)
    print("  recall as written %.3f, weak letters dropped %.3f; %.1f roots found a form" % (exact / n, weak / n,
                                                                                           found / n))
    for form, root, note in missed[:args.misses]:
        print("    missed: %s (root %s, %s)" % (form, root, note))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release", help="the release build tree (default build/release)")
    parser.add_argument("--seed", type=int, default=11)
    parser.add_argument("--count", type=int, default=10000, help="forms for the base forms (default 10000)")
    parser.add_argument("--misspellings", type=int, default=500, help="misspellings (default 500)")
    parser.add_argument("--misses", type=int, default=5, help="misses of each class to list (default 5)")
    parser.add_argument("--keep", help="a folder to keep the dictionary and the word lists in")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    load = os.getloadavg()
    print("machine: %d cores, load %.1f %.1f %.1f at the start" % (os.cpu_count(), *load))
    with tempfile.TemporaryDirectory() as scratch:
        folder = args.keep or scratch
        os.makedirs(folder, exist_ok=True)
        dictionary = build_dictionary(build, folder)
        forms = make_forms(random.Random(args.seed), args.count)
        base_forms(args, build, dictionary, folder, forms)
        corrections(args, build, dictionary, folder, forms)
        roots(args, build, dictionary, folder)
    print("load %.1f %.1f %.1f at the end" % os.getloadavg())


if __name__ == "__main__":
    sys.exit(main())
