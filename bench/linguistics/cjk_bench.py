#!/usr/bin/python3
"""Clicks in Chinese, Japanese and Korean text beside mecab, jieba and hunspell.

Run with the system's python3 (python3-jieba is a Debian package) from the
worktree after a release build of the glossary tools and cjk_clicks_bench:

    /usr/bin/python3 bench/linguistics/cjk_bench.py [--keep FOLDER]

The three glossaries are made first with the release tools (nothing is kept
unless --keep says where; a kept glossary is not made again):
  ja.tvd  tvo-ipadic2tvg over mecab-ipadic's sources, glossed from
          dict-freedict-jpn-eng
  zh.tvd  tvo-hanseg-dict export of the build's segmentation dictionary
  ko.tvd  tvo-hunspell2tvg over hunspell-ko's nouns
each compiled by tvo-compile. Then, in one run, with one seed:

1. Japanese. Seeded lines of 3 to 6 pieces without spaces, each a noun of
   ipadic with a case particle, a verb form of ipadic with the auxiliary its
   conjugated form takes (連用形 with ます/ました/ません/たい, 連用タ接続 with
   た/て or だ/で, 未然形 with ない/なかった, 仮定形 with ば, or the
   dictionary form alone), or an adjective form with its ending; a click at
   a seeded character of each. mecab (mecab-ipadic-utf8) parses every line;
   its word at the click gives its base form.
2. Chinese. Seeded lines of bench/segmentation's texts (manual pages,
   verse, sayings; made by its make_texts.py), at most 120 characters,
   clicked at a seeded Han character; jieba.lcut's word at the click.
3. Korean. Seeded words (composed, as text is written; ko.dic keeps its
   words as conjoining letters) of a hunspell-ko noun (the nouns tvo-hunspell2tvg
   takes) and a particle of the classes its flags name (530, 532, 540, 541
   of ko.aff) whose condition the noun's last letter meets, kept when
   `hunspell -G -d ko` accepts the word and `hunspell -s` finds the noun
   among its stems (-s finds stems of words -G rejects). The Korean
   agreement is also broken down by how the particle stands to the
   morphology's suffix table. Before them the nouns tvo-hunspell2tvg counts are set
   beside ko.dic's distinct words with the noun flags and the number that
   `hunspell -G` accepts alone.

Agreement is over the clicks whose peer word the glossary holds: for Chinese
and Japanese the peer's word is among our terms or the source words of their
translations; for Korean a stem of hunspell's is among our terms (also shown:
all its stems are). Our speed is cjk_clicks_bench's clicks per second (the
lexical parser and the morphology of each click, the glossary open), the
median of three repetitions. The peers: mecab's lines per second over the
lines file in one process less the time of a one-line run; jieba.lcut's
lines per second in this process, the dictionary loaded before timing;
hunspell -s's words per second in one process from its answer to a first
word to its last answer (the words given --hunspell-rounds times over). Each
peer time is the median of three.
"""

import argparse
import json
import os
import pty
import random
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
IPADIC = "/usr/share/mecab/dic/ipadic"
KO_AFF = "/usr/share/hunspell/ko.aff"
KO_DIC = "/usr/share/hunspell/ko.dic"
NOUN_FLAGS = {"530", "532", "540"}
PARTICLE_FLAGS = ("530", "532", "540", "541")
LANGUAGES = {"ja": 8, "zh": 10, "ko": 12}
sys.path.insert(0, os.path.join(ROOT, "bench", "corrections"))
from corrections_compare import timed  # noqa: E402

TABLES = os.path.join(ROOT, "tools/morphology_tables/tables.md")


def korean_suffixes():
    """The Korean morphology's suffix table, from the rows its tables are
    generated from."""
    with open(TABLES, encoding="utf-8") as f:
        for line in f:
            if line.startswith("`g_wcKoreanNounsSuffixes`"):
                return set(line.split("): ", 1)[1].rstrip(".\n").split(", "))
    raise SystemExit("no Korean suffix table in " + TABLES)


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def build_glossaries(build, folder):
    pass_file = os.path.join(folder, "pass.txt")
    with open(pass_file, "w") as f:
        f.write("test-only signature key, never for real files")
    tools = os.path.join(build, "tools")
    makers = {
        "ja": [os.path.join(tools, "ipadic2tvg/tvo-ipadic2tvg"), "-q", IPADIC],
        "zh": [os.path.join(tools, "hanseg_dict/tvo-hanseg-dict"), "export",
               os.path.join(build, "segmentation/hanseg.dat")],
        "ko": [os.path.join(tools, "hunspell2tvg/tvo-hunspell2tvg"), KO_DIC],
    }
    glossaries = {}
    for name, maker in makers.items():
        compiled = os.path.join(folder, name + ".tvd")
        glossaries[name] = compiled
        if os.path.exists(compiled):
            continue
        source = os.path.join(folder, name + ".tvg")
        started = time.monotonic()
        run(maker + ["--pass-file", pass_file, source], stdout=subprocess.DEVNULL)
        run([os.path.join(tools, "compile/tvo-compile"), "--phonetic-data", os.path.join(build, "data/metaphone.dat"),
             "--stamp-key", os.path.join(build, "tools/mkphon/test_key.txt"), source, "-o", compiled],
            stdout=subprocess.DEVNULL)
        print("made %s in %.1f s" % (name + ".tvd", time.monotonic() - started), flush=True)
    return glossaries


# ---- Japanese ----------------------------------------------------------------

def ipadic_rows(name):
    with open(os.path.join(IPADIC, name), encoding="euc_jp", errors="replace") as f:
        for line in f:
            fields = line.rstrip("\n").split(",")
            if len(fields) >= 13:
                yield fields


def ipadic_inflecting(name):
    """Dictionary form and class -> {conjugated form name: surface}."""
    words = {}
    for fields in ipadic_rows(name):
        if fields[5] != "自立":
            continue
        words.setdefault((fields[10], fields[8]), {})[fields[9]] = fields[0]
    return [(key, forms) for key, forms in sorted(words.items()) if "基本形" in forms]


VOICED_ROWS = ("五段・ガ行", "五段・ナ行", "五段・バ行", "五段・マ行")


def verb_piece(rng, key, forms):
    choices = [("基本形", "")]
    if "連用形" in forms:
        choices += [("連用形", a) for a in ("ます", "ました", "ません", "たい")]
    if "連用タ接続" in forms:
        voiced = key[1].startswith(VOICED_ROWS)
        choices += [("連用タ接続", a) for a in (("だ", "で") if voiced else ("た", "て"))]
    if "未然形" in forms:
        choices += [("未然形", a) for a in ("ない", "なかった")]
    if "仮定形" in forms:
        choices.append(("仮定形", "ば"))
    form, ending = rng.choice(choices)
    return forms[form] + ending


def adjective_piece(rng, forms):
    choices = [("基本形", "")]
    if "連用タ接続" in forms:
        choices.append(("連用タ接続", "た"))
    if "連用テ接続" in forms:
        choices += [("連用テ接続", "ない"), ("連用テ接続", "て")]
    if "仮定形" in forms:
        choices.append(("仮定形", "ば"))
    form, ending = rng.choice(choices)
    return forms[form] + ending


def japanese_lines(rng, count):
    nouns = sorted({f[0] for f in ipadic_rows("Noun.csv") if f[5] == "一般" and len(f[0]) > 1})
    verbs = ipadic_inflecting("Verb.csv")
    adjectives = ipadic_inflecting("Adj.csv")
    particles = ("は", "が", "を", "に", "で", "と", "の", "も", "へ", "から")
    lines = []
    for _ in range(count):
        pieces = []
        for _ in range(rng.randint(3, 6)):
            kind = rng.random()
            if kind < 0.4:
                pieces.append(rng.choice(nouns) + rng.choice(particles))
            elif kind < 0.8:
                pieces.append(verb_piece(rng, *rng.choice(verbs)))
            else:
                pieces.append(adjective_piece(rng, rng.choice(adjectives)[1]))
        lines.append("".join(pieces))
    return lines


def mecab_words(lines):
    """Per line, mecab's (surface, base form) pairs."""
    out = run(["mecab"], input="\n".join(lines) + "\n", capture_output=True, text=True).stdout
    parsed, current = [], []
    for row in out.split("\n"):
        if row == "EOS":
            parsed.append(current)
            current = []
        elif "\t" in row:
            surface, features = row.split("\t", 1)
            fields = features.split(",")
            base = fields[6] if len(fields) > 6 and fields[6] != "*" else surface
            current.append((surface, base))
    return parsed


def word_at(pieces, line, click):
    """The index of the piece of a segmentation of line that covers click,
    or None when the pieces do not spell the line."""
    at = 0
    for index, piece in enumerate(pieces):
        start = line.find(piece, at)
        if start < 0:
            return None
        at = start + len(piece)
        if start <= click < at:
            return index
    return None


def japanese_clicks(rng, lines):
    clicks = []
    for line, words in zip(lines, mecab_words(lines)):
        click = rng.randrange(len(line))
        index = word_at([w[0] for w in words], line, click)
        if index is not None:
            clicks.append((click, words[index][1], line))
    return clicks


def mecab_speed(folder, lines):
    path = os.path.join(folder, "ja_lines.txt")
    one = os.path.join(folder, "ja_one.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    with open(one, "w", encoding="utf-8") as f:
        f.write(lines[0] + "\n")

    def parse(name):
        with open(name, "rb") as f:
            run(["mecab"], stdin=f, stdout=subprocess.DEVNULL)
    _, whole, _ = timed(lambda: parse(path))
    _, start, _ = timed(lambda: parse(one))
    return len(lines) / max(whole - start, 1e-9), start


# ---- Chinese -----------------------------------------------------------------

def is_han(c):
    return "\u4e00" <= c <= "\u9fff"


def chinese_lines(rng, folder, count):
    texts = os.path.join(folder, "texts")
    if not os.path.exists(os.path.join(texts, "sayings.utf8")):
        run([sys.executable, os.path.join(ROOT, "bench/segmentation/make_texts.py"), texts, "--size", "200000"],
            stdout=subprocess.DEVNULL)
    pool = []
    for kind in ("man", "verse", "sayings"):
        with open(os.path.join(texts, kind + ".utf8"), encoding="utf-8") as f:
            pool += [l.strip() for l in f if sum(map(is_han, l)) >= 4 and len(l.strip()) <= 120]
    return rng.sample(sorted(set(pool)), min(count, len(pool)))


def chinese_clicks(rng, lines):
    import jieba
    jieba.setLogLevel(60)
    jieba.initialize()
    clicks = []
    for line in lines:
        click = rng.choice([i for i, c in enumerate(line) if is_han(c)])
        words = jieba.lcut(line)
        index = word_at(words, line, click)
        if index is not None:
            clicks.append((click, words[index], line))
    _, elapsed, _ = timed(lambda: [jieba.lcut(line) for line in lines])
    return clicks, len(lines) / elapsed


# ---- Korean ------------------------------------------------------------------

def korean_affixes():
    """The flag sets of the AF aliases (alias n at n - 1) and the particles
    of each particle class, each with its condition: a pattern the end of
    the noun (as ko.dic keeps it, in conjoining letters) must match."""
    aliases, particles = [], {flag: [] for flag in PARTICLE_FLAGS}
    counted = False
    with open(KO_AFF, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) == 2 and fields[0] == "AF":
                # The first AF line gives the number of aliases.
                if counted:
                    aliases.append(set(fields[1].split(",")))
                counted = True
            elif len(fields) >= 5 and fields[0] == "SFX" and fields[1] in particles and fields[2] == "0":
                particles[fields[1]].append((unicodedata.normalize("NFC", fields[3].split("/")[0]),
                                             re.compile("(?:%s)$" % fields[4])))
    return aliases, particles


def korean_nouns(aliases, spaced=False):
    nouns = []
    with open(KO_DIC, encoding="utf-8") as f:
        next(f)
        for line in f:
            word, _, flags = line.strip().partition("/")
            if not flags.isdigit() or not 0 < int(flags) <= len(aliases):
                continue
            flags = aliases[int(flags) - 1]
            # A noun of two words would be two words to hunspell.
            if flags & NOUN_FLAGS and (spaced or " " not in word):
                nouns.append((unicodedata.normalize("NFC", word), sorted(flags & set(PARTICLE_FLAGS))))
    return nouns


def hunspell_stems(words):
    out = run(["hunspell", "-s", "-d", "ko"], input="\n".join(words) + "\n", capture_output=True,
              text=True).stdout
    stems, current = [], []
    for row in out.split("\n"):
        if row == "":
            stems.append(current)
            current = []
        else:
            fields = row.split(" ")
            if len(fields) == 2:
                current.append(unicodedata.normalize("NFC", fields[1]))
    return stems[:len(words)]


def hunspell_accepts(words):
    """The words `hunspell -G -d ko` prints: those it finds correct. (Its
    -s finds stems of words it rejects too.)"""
    out = run(["hunspell", "-G", "-d", "ko"], input="\n".join(words) + "\n", capture_output=True, text=True).stdout
    return {unicodedata.normalize("NFC", w) for w in out.split()}


def korean_words(rng, count):
    aliases, particles = korean_affixes()
    nouns = korean_nouns(aliases)
    drawn, nouns_of = {}, {}
    while len(drawn) < count * 2:
        noun, flags = rng.choice(nouns)
        flag = rng.choice(flags)
        # A particle of the class whose condition the noun's end meets, as
        # the affix file forms the word.
        letters = unicodedata.normalize("NFD", noun)
        fitting = [particle for particle, condition in particles[flag] if condition.search(letters)]
        if fitting:
            particle = rng.choice(fitting)
            drawn[noun + particle] = particle
            nouns_of[noun + particle] = noun
    words = sorted(drawn)
    rng.shuffle(words)
    accepted = hunspell_accepts(words)
    words = [w for w in words if w in accepted]
    # Kept when hunspell finds the noun the word was made of among its stems.
    kept = [(w, s, drawn[w]) for w, s in zip(words, hunspell_stems(words)) if nouns_of[w] in s][:count]
    if len(kept) < count:
        print("Korean: only %d words of the %d asked for" % (len(kept), count))
    return kept


def join_rows(text, rows):
    """True when text is two or more rows of the table one after another."""
    ends = {0: 1}
    for at in range(1, len(text) + 1):
        pieces = [ends[start] + 1 for start in ends if start < at and text[start:at] in rows]
        if pieces:
            ends[at] = max(pieces)
    return ends.get(len(text), 0) > 2


HANGUL_FIRST, FINAL_N = 0xAC00, 4


def particle_kind(particle, rows):
    """How a particle stands to the suffix table: one of its rows, rows
    joined (a second strip would reach the noun), a row or rows with the
    topic particle 는 shortened to a final ㄴ (엔 for 에는, 까진 for 까지는),
    or neither."""
    if particle in rows:
        return "a row of the table"
    if join_rows(particle, rows):
        return "rows of the table joined"
    last = ord(particle[-1]) - HANGUL_FIRST
    if 0 <= last < 11172 and last % 28 == FINAL_N:
        opened = particle[:-1] + chr(HANGUL_FIRST + last - FINAL_N)
        if opened in rows or join_rows(opened, rows):
            return "row(s) with 는 as a final ㄴ"
    return "not made from the table"


def korean_breakdown(words, answers, rows):
    """Per kind of particle: words, words whose stem is among our terms,
    and the most frequent particles of the misses."""
    kinds = {}
    for (_, stems, particle), (_, _, terms) in zip(words, answers):
        kind = kinds.setdefault(particle_kind(particle, rows), [0, 0, {}])
        kind[0] += 1
        if set(stems) & terms:
            kind[1] += 1
        else:
            kind[2][particle] = kind[2].get(particle, 0) + 1
    return kinds


def check_korean_nouns(build, folder):
    """The nouns tvo-hunspell2tvg counts beside ko.dic's distinct words
    with the noun flags, and how many of them `hunspell -G` accepts alone."""
    out = run([os.path.join(build, "tools/hunspell2tvg/tvo-hunspell2tvg"), "--pass-file",
               os.path.join(folder, "pass.txt"), KO_DIC, os.path.join(folder, "ko_count.tvg")],
              capture_output=True, text=True).stdout
    aliases, _ = korean_affixes()
    nouns = sorted({unicodedata.normalize("NFC", word) for word, _ in korean_nouns(aliases, True)})
    accepted = run(["hunspell", "-G", "-d", "ko"], input="\n".join(n for n in nouns if " " not in n) + "\n",
                   capture_output=True, text=True).stdout.split()
    print("Korean nouns: tvo-hunspell2tvg %s; ko.dic %d distinct (%d of two words), hunspell -G accepts %d of "
          "the others" % (out.split(";")[0].strip(), len(nouns), sum(" " in n for n in nouns), len(accepted)))


def hunspell_run(words):
    """One hunspell -s process: it answers one word first (so its start-up,
    reading ko.dic and ko.aff, is over), then the words; the seconds from
    that first answer to the last. Its answers
    go to a terminal, so that it writes each as it is made: a word's answer
    ends in an empty line. Its CPU time would count the freeing of its
    dictionary at the end too."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    process = subprocess.Popen(["hunspell", "-s", "-d", "ko"], stdin=subprocess.PIPE, stdout=slave,
                               stderr=subprocess.DEVNULL)
    os.close(slave)
    answered, last = 0, ""

    def read_answers(wanted):
        nonlocal answered, last
        while answered < wanted:
            try:
                chunk = os.read(master, 1 << 16).decode("utf-8", "replace")
            except OSError:
                break
            if not chunk:
                break
            text = last + chunk
            answered += text.count("\n\n") - last.count("\n\n")
            last = text[-1:]
    process.stdin.write((words[0] + "\n").encode())
    process.stdin.flush()
    read_answers(1)
    started = time.perf_counter()

    def feed():
        process.stdin.write(("\n".join(words) + "\n").encode())
        process.stdin.close()
    feeder = threading.Thread(target=feed)
    feeder.start()
    read_answers(1 + len(words))
    wall = time.perf_counter() - started
    feeder.join()
    process.wait()
    os.close(master)
    if answered != 1 + len(words):
        raise SystemExit("hunspell answered %d of %d words" % (answered, 1 + len(words)))
    return wall


def hunspell_speed(words, rounds):
    """hunspell -s's words per second, its start-up left out inside the
    process (hunspell_run), the words given rounds times over; the median
    of three runs, and the three."""
    runs = [hunspell_run(words * rounds) for _ in range(3)]
    return len(words) * rounds / statistics.median(runs), runs


# ---- ours --------------------------------------------------------------------

def ours(build, folder, name, glossary, clicks):
    path = os.path.join(folder, name + "_clicks.tsv")
    terms = os.path.join(folder, name + "_terms.tsv")
    with open(path, "w", encoding="utf-8") as f:
        for click, peer, line in clicks:
            f.write("%d\t%d\t%s\t%s\n" % (LANGUAGES[name], click, peer, line))
    environment = dict(os.environ, TVO_CJK_CLICKS=path, TVO_CJK_GLOSSARY=glossary, TVO_CJK_TERMS=terms)
    out = run([os.path.join(build, "bench/linguistics/cjk_clicks_bench"),
               "--benchmark_filter=BM_Clicks/language:%d$" % LANGUAGES[name], "--benchmark_repetitions=3",
               "--benchmark_min_time=1", "--benchmark_format=json"], env=environment, capture_output=True,
              text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    speed = statistics.median(b["items_per_second"] for b in runs)
    answers = []
    with open(terms, encoding="utf-8") as f:
        for row in f:
            fields = row.rstrip("\n").split("\t")
            found = set()
            for cell in fields[1:]:
                term, _, sources = cell.partition(":")
                found.add(term)
                found.update(s for s in sources.split(",") if s)
            answers.append((fields[0] == "1", found, {c.partition(":")[0] for c in fields[1:]}))
    return answers, speed


def agreement(clicks, answers, misses, limit):
    held = hits = 0
    for (click, peer, line), (holds, found, _) in zip(clicks, answers):
        if not holds:
            continue
        held += 1
        if peer in found:
            hits += 1
        elif len(misses) < limit:
            misses.append("%s at %d: peer %s, ours %s" % (line, click, peer, " ".join(sorted(found)) or "-"))
    return hits / max(held, 1), held


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release", help="the release build tree (default build/release)")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--lines", type=int, default=2000, help="Japanese and Chinese lines (default 2000)")
    parser.add_argument("--words", type=int, default=5000, help="Korean words (default 5000)")
    parser.add_argument("--hunspell-rounds", type=int, default=20,
                        help="times hunspell's timed run is given the Korean words (default 20)")
    parser.add_argument("--misses", type=int, default=5, help="misses of each language to list (default 5)")
    parser.add_argument("--keep", help="a folder to keep the glossaries, lines and terms in")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    print("machine: %d cores, load %.1f %.1f %.1f at the start" % (os.cpu_count(), *os.getloadavg()), flush=True)
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.abspath(args.keep or scratch)
        os.makedirs(folder, exist_ok=True)
        glossaries = build_glossaries(build, folder)
        rng = random.Random(args.seed)
        rows = []

        lines = japanese_lines(rng, args.lines)
        clicks = japanese_clicks(rng, lines)
        peer_speed, peer_start = mecab_speed(folder, lines)
        answers, speed = ours(build, folder, "ja", glossaries["ja"], clicks)
        ja_misses = []
        share, held = agreement(clicks, answers, ja_misses, args.misses)
        rows.append(("Japanese", len(clicks), held, share, 0.9, speed, "mecab lines/s", peer_speed, 1.0))

        lines = chinese_lines(rng, folder, args.lines)
        clicks, peer_speed = chinese_clicks(rng, lines)
        answers, speed = ours(build, folder, "zh", glossaries["zh"], clicks)
        zh_misses = []
        share, held = agreement(clicks, answers, zh_misses, args.misses)
        rows.append(("Chinese", len(clicks), held, share, 0.95, speed, "jieba lines/s", peer_speed, 1.0))

        check_korean_nouns(build, folder)
        words = korean_words(rng, args.words)
        hun_speed, hun_runs = hunspell_speed([w for w, _, _ in words], args.hunspell_rounds)
        clicks = [(0, word[:len(word) - len(particle)], word) for word, _, particle in words]
        answers, speed = ours(build, folder, "ko", glossaries["ko"], clicks)
        any_hits = sum(1 for (_, stems, _), (_, _, terms) in zip(words, answers) if set(stems) & terms)
        all_hits = sum(1 for (_, stems, _), (_, _, terms) in zip(words, answers) if set(stems) <= terms)
        kinds = korean_breakdown(words, answers, korean_suffixes())
        ko_misses = ["%s: hunspell %s, ours %s" % (w, " ".join(s), " ".join(sorted(t)) or "-")
                     for (w, s, _), (_, _, t) in zip(words, answers) if not set(s) & t][:args.misses]
        rows.append(("Korean", len(words), len(words), any_hits / max(len(words), 1), 0.9, speed,
                     "hunspell -s words/s", hun_speed, 10.0))

        print("\n%-9s %7s %6s %9s %7s %12s  %-20s %10s %7s %7s" % ("language", "clicks", "held", "agreement",
                                                                   "target", "ours/s", "peer", "peer/s", "ratio",
                                                                   "target"))
        for name, count, held, share, target, speed, peer, peer_speed, ratio_target in rows:
            print("%-9s %7d %6d %9.3f %7.2f %12.0f  %-20s %10.0f %7.1f %7.1f" % (
                name, count, held, share, target, speed, peer, peer_speed, speed / peer_speed, ratio_target))
        print("Korean: all of hunspell's stems among ours %.3f. By the particle's kind (words, a stem among ours, "
              "the misses' commonest particles):" % (all_hits / max(len(words), 1)))
        for kind, (count, hits, missed) in sorted(kinds.items(), key=lambda k: -k[1][0]):
            common = sorted(missed.items(), key=lambda m: (-m[1], m[0]))[:12]
            print("  %-28s %5d %5d %.3f  %s" % (kind, count, hits, hits / max(count, 1),
                                               " ".join("%s %d" % m for m in common)))
        print("start-up left out: mecab %.3f s (a one-line run); hunspell inside its process, %d x %d words "
              "in %s s" % (peer_start, args.hunspell_rounds, len(words), ", ".join("%.2f" % r for r in hun_runs)))
        for name, misses in (("Japanese", ja_misses), ("Chinese", zh_misses), ("Korean", ko_misses)):
            for miss in misses:
                print("  %s miss: %s" % (name, miss))
    print("load %.1f %.1f %.1f at the end" % os.getloadavg())


if __name__ == "__main__":
    sys.exit(main())
