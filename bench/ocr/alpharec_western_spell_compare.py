#!/usr/bin/env python3
"""The Western European recognizer's spell check beside hunspell and aspell.

For each language with a country dictionary (fr, de, it, es, pt) makes a
seeded list of words of the list the dictionary is made from, each with one
confusion of the spell check's own tables (a letter read for another, two for
one, one for two ...; the tables are read from ocr/alpharec/western_confusions.cpp),
and has three checkers correct the list in one run: our StrMatch
(`tvo-alpharec-dict spell DICT --build western`, one process for the list),
`hunspell -a` and `aspell -a` (one process each, the list piped in), start-up
included. Reports per language and checker the top-1 rate (the first
suggestion is the original word) and words per second (wall time of the
whole list), and the machine's load average at the start.

usage: alpharec_western_spell_compare.py --tool tvo-alpharec-dict --dicts DIR
           [--words 1000] [--seed 28] [--source western_confusions.cpp]
"""

import argparse
import os
import random
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "..", "ocr", "alpharec", "western_confusions.cpp")

# language: (word list, our dictionary, hunspell dictionary, aspell language)
LANGUAGES = {
    "fr": ("/usr/share/dict/french", "dict_fr.dat", "fr_FR", "fr"),
    "de": ("/usr/share/dict/ngerman", "dict_ger.dat", "de_DE", "de"),
    "it": ("/usr/share/dict/italian", "dict_it.dat", "it_IT", "it"),
    "es": ("/usr/share/dict/spanish", "dict_sp.dat", "es_ES", "es"),
    "pt": ("/usr/share/dict/portuguese", "dict_po.dat", "pt_PT", "pt_PT"),
}


def c_string(text):
    """A C string literal's bytes (escapes \\xNN and \\\\), as code page 1252 text."""
    out = bytearray()
    i = 0
    while i < len(text):
        if text[i] == "\\" and text[i + 1] == "x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        elif text[i] == "\\":
            out.append(ord(text[i + 1]))
            i += 2
        else:
            out.append(ord(text[i]))
            i += 1
    return out.decode("cp1252")


def confusions(source):
    """(meant, read) pairs of the tables Confuse1_1, ET1_2, ET1_3, ET2_1, ET2_2, ET2_3."""
    text = open(source, encoding="utf-8").read()
    pairs = []
    for table in re.finditer(r"kWestern(?:Confuse1_1|ET\d_\d)\[\] = \{(.*?)\n\};", text, re.S):
        for meant, read in re.findall(r'\{"((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)", 0\}', table.group(1)):
            if meant:
                pairs.append((c_string(meant), c_string(read)))
    return pairs


def make_list(path, pairs, count, seed):
    rng = random.Random(seed)
    words = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            w = line.strip()
            if 4 <= len(w) <= 20 and w.isalpha() and w.islower():
                try:
                    w.encode("cp1252")
                except UnicodeEncodeError:
                    continue
                words.append(w)
    out = []
    while len(out) < count:
        w = rng.choice(words)
        options = []
        for meant, read in pairs:
            for m in re.finditer(re.escape(meant), w):
                options.append(w[: m.start()] + read + w[m.end():])
        if options:
            out.append((w, rng.choice(options)))
    return out


def run_ours(tool, dictionary, seen):
    start = time.perf_counter()
    out = subprocess.run([tool, "spell", dictionary, "--build", "western"], input="\n".join(seen) + "\n",
                         capture_output=True, text=True, check=True)
    elapsed = time.perf_counter() - start
    return [line.split("\t")[0] for line in out.stdout.splitlines()], elapsed


def run_ispell_pipe(command, seen):
    """hunspell/aspell -a: '*' '+' '-' correct, '& word n off: s1, s2', '#' nothing; a blank line ends each.

    Read by the blank lines, not one answer line per word as the English
    script does: a misread word may hold a digit, a parenthesis or a slash
    (9 for g, "(m" for "on", "\\/" for v), and the checkers answer such a
    word with one line per part."""
    start = time.perf_counter()
    out = subprocess.run(command, input="".join("^%s\n" % w for w in seen), capture_output=True, text=True,
                         check=True)
    elapsed = time.perf_counter() - start
    answers, current = [], None
    for line in out.stdout.splitlines()[1:]:  # the version banner
        if line == "":
            answers.append(current or "")
            current = None
        elif current is None:
            if line[:1] in "*+-":
                current = "\0same"
            elif line.startswith("&"):
                current = line.split(":", 1)[1].split(",")[0].strip()
            else:
                current = ""
    firsts = [w if a == "\0same" else a for w, a in zip(seen, answers + [""] * (len(seen) - len(answers)))]
    return firsts, elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True, help="the tvo-alpharec-dict program")
    parser.add_argument("--dicts", required=True, help="the folder of dict_fr.dat ... (beside libalpharecNEU.so)")
    parser.add_argument("--words", type=int, default=1000, help="words per language (default 1000)")
    parser.add_argument("--seed", type=int, default=28, help="seed of the word lists (default 28)")
    parser.add_argument("--source", default=SOURCE, help="the build file holding the confusion tables")
    args = parser.parse_args()
    pairs = confusions(args.source)
    if len(pairs) != 59 + 20 + 1 + 45 + 13 + 1:
        print("unexpected confusion tables in %s: %d pairs" % (args.source, len(pairs)), file=sys.stderr)
        return 1
    print("load average at start: %.2f %.2f %.2f" % os.getloadavg())
    print("%d words per language, one confusion each (seed %d)" % (args.words, args.seed))
    print("%-4s %-22s %8s %12s" % ("lang", "checker", "top-1", "words/s"))
    for lang, (wordlist, dict_name, hunspell_dict, aspell_lang) in LANGUAGES.items():
        items = make_list(wordlist, pairs, args.words, args.seed)
        truth = [t for t, _ in items]
        seen = [s for _, s in items]
        checkers = [
            ("ours (StrMatch)", lambda: run_ours(args.tool, os.path.join(args.dicts, dict_name), seen)),
            ("hunspell -a -d " + hunspell_dict,
             lambda: run_ispell_pipe(["hunspell", "-a", "-i", "utf-8", "-d", hunspell_dict], seen)),
            ("aspell -a --lang=" + aspell_lang,
             lambda: run_ispell_pipe(["aspell", "-a", "--encoding=utf-8", "--lang=" + aspell_lang], seen)),
        ]
        for name, run in checkers:
            firsts, elapsed = run()
            right = sum(1 for t, f in zip(truth, firsts) if f == t)
            print("%-4s %-22s %7.2f%% %12.0f" % (lang, name, 100.0 * right / len(truth), len(truth) / elapsed),
                  flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
