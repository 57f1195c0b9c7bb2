#!/usr/bin/env python3
"""How often the cut and merge steps of an alphabetic build decide right.

Renders the lines of alpharec_tesseract_compare.py for one build (its words,
fonts, sizes and variants) with the renderer's glyph boxes, reads every
image with `tvo-alpharec-host --trace` and holds each decision the trace
names against those boxes:
  cut-skip, cut-one: the node's columns cover two or more glyphs (at least
            half of each glyph's width inside them): a cut is right, a skip
            wrong; one glyph or none: the other way round;
  rule-merge, rule-merge-dict, dict-merge: both pieces lie mostly in one
            glyph: a join is right, leaving them apart wrong.
A cut refused by a refusal row counts as a skip. The decisions are counted
by kind and by the band of the cost that decided them (the node's distance
for the cuts, the joined image's for the merges), banded at the limits the
steps compare with: 1600, 1700, 1800, 1900, 2100, 2300, 2500, 2600.

The western and eastern builds read the lines of one country (--country,
default 3) with that country number; the turkish build reads its lines
(those of alpharec_latin_compare.py) with subset 2.

usage: alpharec_decision_audit.py --build NAME [--bin DIR] [--lines 60]
           [--variants clean,degraded] [--work DIR] [--country N]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import alpharec_latin_compare as latin
import alpharec_tesseract_compare as compare

LIMITS = (1600, 1700, 1800, 1900, 2100, 2300, 2500, 2600)


def band(cost):
    low = 0
    for limit in LIMITS:
        if cost < limit:
            return "%d-%d" % (low, limit - 1) if low else "<%d" % limit
        low = limit
    return ">=%d" % LIMITS[-1]


def read_boxes(path):
    """Glyph column ranges [left, right) of the non-space glyphs."""
    glyphs = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.split()
            if len(parts) >= 7:
                glyphs.append((int(parts[3]), int(parts[5])))
    return glyphs


def covered(glyphs, left, right):
    """The glyphs of which at least half the width lies within the columns."""
    out = []
    for k, (gl, gr) in enumerate(glyphs):
        inside = min(gr, right + 1) - max(gl, left)
        if gr > gl and 2 * inside >= gr - gl:
            out.append(k)
    return out


def owner(glyphs, left, right):
    """The glyph holding most of the columns, or None."""
    best, most = None, 0
    for k, (gl, gr) in enumerate(glyphs):
        inside = min(gr, right + 1) - max(gl, left)
        if inside > most:
            best, most = k, inside
    return best


def field(parts, name):
    for part in parts:
        for item in part.split():
            if item.startswith(name + "="):
                return item[len(name) + 1:]
    return None


def judge(line, glyphs):
    """(kind, cost, right) for one trace line, or None."""
    parts = line.rstrip("\n").split("\t")
    kind = parts[0]
    span = field(parts, "x")
    if span is None:
        return None
    if kind in ("cut-skip", "cut-one"):
        left, right = (int(v) for v in span.split("-"))
        many = len(covered(glyphs, left, right)) >= 2
        cut = kind == "cut-one" and parts[-2] == "cut"
        cost = int(field(parts, "cost"))
        return ("cut", cost, cut == many)
    if kind in ("rule-merge", "rule-merge-dict", "dict-merge"):
        a, b = span.split(",")
        al, ar = (int(v) for v in a.split("-"))
        bl, br = (int(v) for v in b.split("-"))
        ga, gb = owner(glyphs, al, ar), owner(glyphs, bl, br)
        one = ga is not None and ga == gb
        joined = parts[-2] in ("two", "three")
        cost = field(parts, "cost1") or field(parts, "dist")
        return (kind, int(cost), joined == one)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, choices=sorted(compare.BUILDS) + sorted(latin.BUILDS))
    parser.add_argument("--bin", default=os.path.join(compare.TOP, "build", "release"),
                        help="the build tree the tools and the library are taken from (default: build/release)")
    parser.add_argument("--lines", type=int, default=60, help="lines per variant (default 60)")
    parser.add_argument("--variants", default="", help="variants by name part (default: all rendered ones)")
    parser.add_argument("--work", help="keeps images and traces in this folder")
    parser.add_argument("--country", type=int, default=3,
                        help="the western or eastern build's country: its word list and number (default 3, "
                             "Germany or Hungary)")
    args = parser.parse_args()
    row = compare.BUILDS.get(args.build) or latin.BUILDS[args.build]
    linerender = os.path.join(args.bin, "tools/linerender/tvo-linerender")
    host = os.path.join(args.bin, "tools/alpharec_host/tvo-alpharec-host")
    library = os.path.join(args.bin, row["library"])
    for path in (linerender, host, library):
        if not os.path.exists(path):
            sys.exit("%s: %s is missing" % (sys.argv[0], path))
    work = args.work or tempfile.mkdtemp(prefix="alpharec_audit_")
    os.makedirs(work, exist_ok=True)
    extra = []
    if args.build == "western":
        rows = [c for c in compare.WESTERN_COUNTRIES if c[0] == args.country]
        if not rows:
            parser.error("--country: one of %s" % ", ".join(str(c[0]) for c in compare.WESTERN_COUNTRIES))
        country, _, path, letters = rows[0]
        words = compare.western_words(path, finnish_index=path.endswith(".index"))
        lines = compare.make_lines(args.lines, row["seed"] + country, compare.letters_token(letters), words,
                                   compare.read_latin())
        extra = ["--country", str(country)]
    elif args.build == "turkish":
        words = latin.hunspell_words("tr_TR", "utf-8", "cp1254")
        lines = compare.make_lines(args.lines, row["seed"], compare.letters_token(latin.TURKISH_LETTERS), words,
                                   compare.read_latin())
        extra = ["--subset", "2"]
    elif args.build == "eastern":
        rows = [c for c in latin.EASTERN_COUNTRIES if c[0] == args.country]
        if not rows:
            parser.error("--country: one of %s" % ", ".join(str(c[0]) for c in latin.EASTERN_COUNTRIES))
        country, _, name, encoding, letters = rows[0]
        words = latin.hunspell_words(name, encoding, "cp1250")
        lines = compare.make_lines(args.lines, row["seed"] + country, compare.letters_token(letters), words,
                                   compare.read_latin())
        extra = ["--country", str(country)]
    else:
        lines = compare.make_lines(args.lines, row["seed"], row["token"], row["words"](library), compare.read_latin())
    wanted = [v for v in args.variants.split(",") if v]
    variants = compare.render(linerender, [t for t, _ in lines], work, row["seed"], wanted, boxes=True)

    tally = {}
    for variant, paths in variants.items():
        for path in paths:
            out = subprocess.run([host, library, "--bmp", path, "--trace", "--text"] + extra, capture_output=True)
            glyphs = read_boxes(path[:-4] + ".boxes")
            for line in out.stderr.decode("utf-8", errors="replace").splitlines():
                verdict = judge(line, glyphs)
                if verdict is None:
                    continue
                kind, cost, right = verdict
                key = (kind, band(cost))
                n, good = tally.get(key, (0, 0))
                tally[key] = (n + 1, good + (1 if right else 0))
    print("%s: %d lines in %d variants" % (args.build, args.lines, len(variants)))
    print("%-16s %-10s %8s %8s" % ("decision", "cost", "count", "right"))
    order = {("<%d" % LIMITS[0]): 0}
    for k, limit in enumerate(LIMITS):
        order[band(limit)] = k + 1
    for kind, cost_band in sorted(tally, key=lambda k: (k[0], order.get(k[1], 99))):
        n, good = tally[(kind, cost_band)]
        print("%-16s %-10s %8d %7.1f%%" % (kind, cost_band, n, 100.0 * good / n))
    if args.work:
        print("images kept in %s" % work)
    else:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
