#!/usr/bin/env python3
"""The Japanese line reader beside Tesseract on the evaluation lines.

Makes the evaluation set with kanjirec_eval_lines.py (--lines a set and
variant, horizontal and vertical, clean, degraded and pen) and reads every
image in one run:
  ours     the batch host with the shipped library (`tvo-cjkrec-host
           libkanjirec.so --batch LIST --orient N`), one process a variant
           and orientation;
  stages   the same reader linked statically (kanjirec_stages, release
           build of bench/ocr), once with every stage and once with each of
           PostProcess, FinalCheck and Understand left out;
  peer     `tesseract LIST stdout --psm 7 -l jpn` on horizontal lines and
           `--psm 5 -l jpn_vert` on the upright columns of vertical ones,
           OMP_THREAD_LIMIT=1.
Reports per variant: the character error rate (sum of edit distances over
the sum of truth lengths, NFKC on both sides, white space removed, 〇 and 0
the same) of ours, of each stage left out and of Tesseract; lines per
second per core of ours and of Tesseract (the processor time of the reading
processes with the time of a one-line run taken off, so that model loading
does not count; our host reads the list --repeat times); our errors by kind: split (a character read
as more), merge (characters read as one), kana/kanji look-alike, Latin
look-alike, punctuation, small kana, other substitution. A pen pass that
delivered no image counts as read empty by both.

usage: kanjirec_tesseract_compare.py --bin RELEASE_BUILD_DIR [--lines 40]
           [--seed 83] [--repeat 5] [--variants clean,degraded,pen]
           [--work DIR] [--jobs 3]
"""

import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata

import kanjirec_eval_lines as evaluation
from alpharec_tesseract_compare import align

STAGES = [("all", 0), ("no PostProcess", 1), ("no FinalCheck", 2), ("no Understand", 4)]
# Kana and the kanji (or other kana) they are taken for, in both directions.
KANA_KANJI = ["エ工", "オ才", "カ力", "セ七", "タ夕", "ト卜", "ニ二", "ヌ又", "ハ八", "ヒ匕", "ホ木", "ロ口", "ー一",
              "へヘ", "べベ", "ぺペ", "りリ", "しレ", "ミ三", "口ロ", "夕タ", "十+"]
SMALL = "ぁァぃィぅゥぇェぉォっッゃャゅュょョゎヮ"
LARGE = "あアいイうウえエおオつツやヤゆユよヨわワ"


def normal(text):
    """NFKC, white space removed, and the kanji zero 〇 as the digit: our
    reader writes 〇 as "0" by design, so neither reader is charged for
    either form."""
    return "".join(unicodedata.normalize("NFKC", text).split()).replace("〇", "0")


def punctuation(ch):
    return unicodedata.category(ch)[0] in "PS"


def latin(ch):
    return ch.isascii() and ch.isalnum()


KINDS = ("split", "merge", "kana/kanji", "latin", "punct", "small", "other")


def kind_of(op):
    if op[0] == "ins":
        return "split"
    if op[0] == "del":
        return "merge"
    t, r = op[1], op[2]
    if any(t in g and r in g for g in KANA_KANJI):
        return "kana/kanji"
    if (t in SMALL and LARGE[SMALL.index(t)] == r) or (r in SMALL and LARGE[SMALL.index(r)] == t):
        return "small"
    if punctuation(t) or punctuation(r):
        return "punct"
    if latin(t) != latin(r) or (latin(t) and latin(r)):
        return "latin"
    return "other"


def cpu_children():
    import resource
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def write_list(path, files):
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(files) + "\n")


def parse_named(out, files):
    """Texts of a listing printed as name, text, name, text..."""
    lines, texts, k = out.split("\n"), {}, 0
    while k < len(lines):
        if lines[k] in files and lines[k] not in texts:
            nxt = lines[k + 1] if k + 1 < len(lines) else ""
            texts[lines[k]] = "" if nxt in files else nxt
            k += 1 if nxt in files else 2
        else:
            k += 1
    return [texts.get(f, "") for f in files]


def run(command, env=None):
    before = cpu_children()
    done = subprocess.run(command, capture_output=True, text=True, env=env)
    return done, cpu_children() - before


def per_line(spent, one, count):
    """Processor seconds a line: a run of count lines less a run of one (the
    loading), or, when timing noise leaves nothing, the whole run's share."""
    if count > 1 and spent > one:
        return (spent - one) / (count - 1)
    return max(spent, 1e-6) / count


def read_host(reader, files, orientation, listing, repeat):
    """reader: the host and library, with any further options."""
    command = list(reader) + ["--batch", listing, "--orient", str(orientation)]
    write_list(listing, files)
    done, _ = run(command)
    if done.returncode not in (0, 1):
        sys.exit("%s: the host failed on %s: %s" % (sys.argv[0], listing, done.stderr.strip()[-300:]))
    texts = parse_named(done.stdout, files) if len(files) > 1 else [done.stdout.split("\n")[0]]
    write_list(listing, files * repeat)
    _, spent = run(command)
    write_list(listing, files[:1])
    _, one = run(command)
    return texts, per_line(spent, one, len(files) * repeat)


def read_stages(stages, files, orientation, listing, off):
    """stages: the stage reader with any further options."""
    write_list(listing, files)
    done, _ = run(list(stages) + ["--orient", str(orientation), "--off", str(off), listing])
    if done.returncode != 0:
        sys.exit("%s: %s" % (sys.argv[0], done.stderr.strip()))
    return parse_named(done.stdout, files)


def read_tesseract(files, vertical, listing, langs=("jpn", "jpn_vert")):
    command = ["tesseract", listing, "stdout", "--psm", "5" if vertical else "7", "-l",
               langs[1] if vertical else langs[0]]
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    write_list(listing, files)
    done, spent = run(command, env)
    pages = done.stdout.split("\f")[:len(files)]
    pages += [""] * (len(files) - len(pages))
    write_list(listing, files[:1])
    _, one = run(command, env)
    return pages, per_line(spent, one, len(files))


def require_tesseract(langs):
    """Exits unless Tesseract reads every one of langs."""
    installed = subprocess.run(["tesseract", "--list-langs"], capture_output=True, text=True).stdout.split() \
        if shutil.which("tesseract") else []
    if any(lang not in installed for lang in langs):
        sys.exit("%s: tesseract with %s is not installed (deps/bench.txt)" % (sys.argv[0], " and ".join(langs)))


@contextlib.contextmanager
def work_folder(keep, prefix):
    """The folder kept (--work), or a temporary one removed at the end."""
    work = keep or tempfile.mkdtemp(prefix=prefix)
    os.makedirs(work, exist_ok=True)
    try:
        yield work
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def compare(rows, work, reader, stage_reader, stages, langs, repeat, kinds=KINDS, kind_of=kind_of,
            normalise=normal):
    """Reads the manifest rows with our host (reader: its command line up
    to --batch), with each stage left out (stage_reader and the stage list
    of names and --off masks) and with Tesseract (langs: the horizontal and
    vertical data), and prints a table a variant; returns
    {(direction, variant): (our CER, Tesseract's CER, our lines/s,
    Tesseract's lines/s, {stage: CER}, {kind: our errors})}."""
    results = {}
    head = "%-20s %7s" + " %9s" * len(stages) + " %9s %9s %9s %7s"
    print(head % (("variant", "CER", ) + tuple(s[0][:9] for s in stages) + ("CER tess", "l/s ours", "l/s tess",
                                                                          "speed")))
    print("%-20s %s" % ("", " ".join("%7s" % k[:7] for k in kinds)) + "   (our errors by kind)")
    groups = {}
    for row in rows:
        groups.setdefault((row[0], row[1]), []).append(row)
    for (kind, variant), items in groups.items():
        truth_len = sum(len(normalise(r[8])) for r in items)
        errors = {"ours": 0, "tess": 0}
        stage_errors = {name: 0 for name, _ in stages}
        counts = dict.fromkeys(kinds, 0)
        cpu_ours = cpu_tess = 0.0
        counted = 0
        for orientation in sorted(set(r[3] for r in items)):
            part = [r for r in items if r[3] == orientation]
            present = [r for r in part if r[6]]
            listing = os.path.join(work, "list.txt")
            read = {}
            theirs = {}
            by_stage = {name: {} for name, _ in stages}
            if present:
                files = [r[6] for r in present]
                texts, per_line = read_host(reader, files, orientation, listing, repeat)
                read = dict(zip(files, texts))
                cpu_ours += per_line * len(files)
                for name, off in stages:
                    by_stage[name] = dict(zip(files, read_stages(stage_reader, files, orientation, listing, off)))
                peer_files = [r[7] for r in present]
                pages, per_page = read_tesseract(peer_files, orientation != 0, listing, langs)
                theirs = dict(zip(files, pages))
                cpu_tess += per_page * len(files)
                counted += len(files)
            for r in part:
                want = normalise(r[8])
                distance, ops = align(want, normalise(read.get(r[6], "")))
                errors["ours"] += distance
                for op in ops:
                    counts[kind_of(op)] += 1
                errors["tess"] += align(want, normalise(theirs.get(r[6], "")))[0]
                for name, _ in stages:
                    stage_errors[name] += align(want, normalise(by_stage[name].get(r[6], "")))[0]
        lo = counted / max(cpu_ours, 1e-9)
        lt = counted / max(cpu_tess, 1e-9)
        tag = "%s-%s" % (kind, variant)
        missing = len(items) - counted
        if missing:
            tag += " (%d empty)" % missing
        print(head % ((tag, "%.2f%%" % (100.0 * errors["ours"] / truth_len)) +
                      tuple("%.2f%%" % (100.0 * stage_errors[n] / truth_len) for n, _ in stages) +
                      ("%.2f%%" % (100.0 * errors["tess"] / truth_len), "%.1f" % lo, "%.1f" % lt,
                       "%.1fx" % (lo / lt))))
        print("%-20s %s" % ("", " ".join("%7d" % counts[k] for k in kinds)))
        sys.stdout.flush()
        results[(kind, variant)] = (100.0 * errors["ours"] / truth_len, 100.0 * errors["tess"] / truth_len, lo, lt,
                                    {n: 100.0 * stage_errors[n] / truth_len for n, _ in stages}, counts)
    return results


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--bin", required=True, help="a release build folder: the host, the library, kanjirec_stages and "
                   "the rendering tools")
    p.add_argument("--lines", type=int, default=40, help="lines a set and variant (default 40)")
    p.add_argument("--seed", type=int, default=83, help="the evaluation set's seed (default 83)")
    p.add_argument("--repeat", type=int, default=5, help="times our host reads each list for its timing (default 5)")
    p.add_argument("--variants", default=",".join(evaluation.VARIANTS), help="of clean, degraded, pen (default all)")
    p.add_argument("--work", help="keep the images here (default: a temporary folder, removed)")
    p.add_argument("--jobs", type=int, default=3, help="renderings at once (default 3)")
    a = p.parse_args()
    tools = evaluation.find_tools(a.bin)
    host = os.path.join(a.bin, "tools/cjkrec_host/tvo-cjkrec-host")
    library = os.path.join(a.bin, "ocr/kanjirec/libkanjirec.so")
    stages = os.path.join(a.bin, "bench/ocr/kanjirec_stages")
    for path in (host, library, stages):
        if not os.path.exists(path):
            sys.exit("%s: %s: not found (release build of cjkrec_host and kanjirec_stages)" % (sys.argv[0], path))
    require_tesseract(("jpn", "jpn_vert"))
    with work_folder(a.work, "kanjirec_compare_") as work:
        rows = evaluation.make_set(tools, work, a.lines, a.seed, evaluation.parse_variants(a.variants), a.jobs)
        print("%d lines a set and variant (seed %d); load average %.2f before reading; Tesseract with "
              "OMP_THREAD_LIMIT=1; per-core rates from processor time, loading taken off" %
              (a.lines, a.seed, os.getloadavg()[0], ))
        compare(rows, work, [host, library], [stages], STAGES, ("jpn", "jpn_vert"), a.repeat)
        print("load average %.2f at the end" % os.getloadavg()[0])


if __name__ == "__main__":
    main()
