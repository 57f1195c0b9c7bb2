#!/usr/bin/env python3
"""The Chinese line reader beside Tesseract on the evaluation lines.

Makes the evaluation sets with hanzirec_eval_lines.py (--lines a set,
direction and variant: simplified GB and traditional Big5 lines,
horizontal and vertical, clean, degraded and pen) and reads every image in
one run, as kanjirec_tesseract_compare.py does for Japanese:
  ours     the batch host with the shipped library (`tvo-cjkrec-host
           libhanzirec.so --gb|--big5 --batch LIST --orient N`);
  stages   the same reader linked statically (hanzirec_stages, release
           build of bench/ocr), once with every stage and once with each of
           PostProcess, FinalCheck, Understand and, on Big5 lines, the
           phrase check left out;
  peer     `tesseract LIST stdout --psm 7 -l chi_sim|chi_tra` on horizontal
           lines and `--psm 5 -l chi_sim_vert|chi_tra_vert` on the upright
           columns, OMP_THREAD_LIMIT=1.
Reports per set and variant: the character error rate (NFKC on both sides,
white space removed) of ours, of each stage left out and of Tesseract;
lines per second per core of both (processor time, loading taken off);
our errors by kind (split, merge, numeral, Latin, punctuation, other); and
whether the targets are met: our CER at most Tesseract's, at ten times its
lines per second or more.

usage: hanzirec_tesseract_compare.py --bin RELEASE_BUILD_DIR [--lines 40]
           [--seed 91] [--repeat 5] [--sets gb,big5]
           [--variants clean,degraded,pen] [--work DIR] [--jobs 3]
"""

import argparse
import os
import sys
import unicodedata

import hanzirec_eval_lines as chinese
import kanjirec_eval_lines as evaluation
import kanjirec_tesseract_compare as japanese

STAGES = {"gb": [("all", 0), ("no PostProcess", 1), ("no FinalCheck", 2), ("no Understand", 4)]}
STAGES["big5"] = STAGES["gb"] + [("no phrase check", 8)]
LANGS = {"gb": ("chi_sim", "chi_sim_vert"), "big5": ("chi_tra", "chi_tra_vert")}
KINDS = ("split", "merge", "numeral", "latin", "punct", "other")
NUMERAL = set("〇一二三四五六七八九十0123456789")


def kind_of(op):
    if op[0] == "ins":
        return "split"
    if op[0] == "del":
        return "merge"
    t, r = op[1], op[2]
    if t in NUMERAL or r in NUMERAL:
        return "numeral"
    if japanese.punctuation(t) or japanese.punctuation(r):
        return "punct"
    if japanese.latin(t) or japanese.latin(r):
        return "latin"
    return "other"


def normal(text):
    return "".join(unicodedata.normalize("NFKC", text).split())


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--bin", required=True, help="a release build folder: the host, the library and its data files, "
                   "hanzirec_stages and the rendering tools")
    p.add_argument("--lines", type=int, default=40, help="lines a set, direction and variant (default 40)")
    p.add_argument("--seed", type=int, default=91, help="the evaluation sets' seed (default 91)")
    p.add_argument("--repeat", type=int, default=5, help="times our host reads each list for its timing (default 5)")
    p.add_argument("--sets", default="gb,big5", help="which of gb, big5 (default both)")
    p.add_argument("--variants", default=",".join(evaluation.VARIANTS), help="of clean, degraded, pen (default all)")
    p.add_argument("--work", help="keep the images here (default: a temporary folder, removed)")
    p.add_argument("--jobs", type=int, default=3, help="renderings at once (default 3)")
    a = p.parse_args()
    sets = chinese.parse_sets(a.sets)
    tools = chinese.find_tools(a.bin, sets)
    host = os.path.join(a.bin, "tools/cjkrec_host/tvo-cjkrec-host")
    library = os.path.join(a.bin, "ocr/hanzirec/libhanzirec.so")
    stages = os.path.join(a.bin, "bench/ocr/hanzirec_stages")
    for path in (host, library, stages):
        if not os.path.exists(path):
            sys.exit("%s: %s: not found (release build of cjkrec_host, hanzirec and hanzirec_stages)" %
                     (sys.argv[0], path))
    japanese.require_tesseract([lang for name in sets for lang in LANGS[name]])
    with japanese.work_folder(a.work, "hanzirec_compare_") as work:
        made = chinese.make_sets(tools, work, a.lines, a.seed, sets, evaluation.parse_variants(a.variants), a.jobs)
        print("%d lines a set, direction and variant (seed %d); load average %.2f before reading; Tesseract with "
              "OMP_THREAD_LIMIT=1; per-core rates from processor time, loading taken off" %
              (a.lines, a.seed, os.getloadavg()[0]))
        verdicts = []
        for name in sets:
            flag = "--gb" if name == "gb" else "--big5"
            print("\n== %s (%s, %s)" % (name, LANGS[name][0], LANGS[name][1]))
            results = japanese.compare(made[name], os.path.join(work, name), [host, library, flag], [stages, flag],
                                       STAGES[name], LANGS[name], a.repeat, KINDS, kind_of, normal)
            for (direction, variant), (ours, theirs, lo, lt, _, _) in results.items():
                met = ours <= theirs and lo >= 10 * lt
                verdicts.append("%s %s-%s: CER %.2f%% against %.2f%%, %.1fx the lines/s: %s" %
                                (name, direction, variant, ours, theirs, lo / max(lt, 1e-9),
                                 "met" if met else "not met"))
        print("\ntargets (CER at most Tesseract's, at 10x its lines/s per core):")
        for line in verdicts:
            print("  " + line)
        print("load average %.2f at the end" % os.getloadavg()[0])


if __name__ == "__main__":
    main()
