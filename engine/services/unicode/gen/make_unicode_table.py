#!/usr/bin/env python3
"""Writes the engine's built-in character table as C++ source.

Reads the character database files UnicodeData.txt and DerivedAge.txt and
keeps what Unicode 4.1 assigned, so the table does not move when the
installed database is newer. For every character it writes the code point,
its simple upper-case mapping, its word class, its bidirectional class and
its base letters: the full decomposition (canonical and compatibility),
letters, numbers and spaces only, upper case. base_letters.txt beside this
script gives the base letters that the decompositions do not give (strokes
and hooks).

Large ranges of the database (CJK ideographs, Hangul syllables, surrogates,
private use) are written as their first and last code points only, and
listed once more as ranges, so that the lookup answers every code point
inside with the range's properties. Decompositions into a range's interior
(CJK compatibility ideographs, radicals) keep those parts.

Usage: make_unicode_table.py UCD_FOLDER BASE_LETTERS OUTPUT_CPP
"""

import os
import sys

MAX_AGE = (4, 1)

BIDI_CLASSES = ["L", "LRE", "LRO", "R", "AL", "RLE", "RLO", "PDF", "EN", "ES",
                "ET", "AN", "CS", "NSM", "BN", "B", "S", "WS", "ON"]
LETTER_OR_NUMBER = {"Lu", "Ll", "Lt", "Lo", "Nd", "Nl", "No"}
MODIFIER_OR_MARK = {"Lm", "Mn", "Mc"}
# What may stand in a base composition: letters, numbers and spaces.
BASE_KEPT = {"Lu", "Ll", "Lt", "Lo", "Lm", "Nd", "Nl", "No", "Zs"}


def parse_age(ucd):
    """Code point -> (major, minor) of the version that assigned it."""
    ages = {}
    with open(os.path.join(ucd, "DerivedAge.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            cps, age = [x.strip() for x in line.split(";")]
            major, minor = (int(x) for x in age.split("."))
            if "." in cps:
                lo, hi = (int(x, 16) for x in cps.split(".."))
            else:
                lo = hi = int(cps, 16)
            for cp in range(lo, hi + 1):
                ages[cp] = (major, minor)
    return ages


def in_old_version(ages, cp):
    age = ages.get(cp)
    return age is not None and age <= MAX_AGE


def parse_data(ucd, ages):
    """Returns {cp: record} for single characters and range ends, and the
    list of ranges as (first, last, record)."""
    chars = {}
    ranges = []
    pending_first = None
    with open(os.path.join(ucd, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            cp = int(fields[0], 16)
            name = fields[1]
            rec = {
                "cat": fields[2],
                "bidi": fields[4],
                "decomp": fields[5],
                "upper": int(fields[12], 16) if fields[12] else cp,
            }
            if name.endswith(", First>"):
                pending_first = (cp, rec)
                continue
            if name.endswith(", Last>"):
                first, first_rec = pending_first
                pending_first = None
                if not in_old_version(ages, first):
                    continue
                # The range as the old version had it: from its first code
                # point as far as the old version assigned.
                last = first
                while last + 1 <= cp and in_old_version(ages, last + 1):
                    last += 1
                for end in (first, last):
                    chars[end] = dict(first_rec, upper=end)
                ranges.append((first, last, first_rec))
                continue
            if in_old_version(ages, cp):
                chars[cp] = rec
    return chars, ranges


def record_of(cp, chars, ranges):
    """The record of a code point, inside a range too (its own upper case)."""
    rec = chars.get(cp)
    if rec is not None:
        return rec
    for first, last, range_rec in ranges:
        if first <= cp <= last:
            return dict(range_rec, upper=cp)
    return None


def parse_base_letters(path):
    extra = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if line:
                extra[int(line[0], 16)] = [int(x, 16) for x in line[1:]]
    return extra


def full_decomposition(cp, chars, ranges, extra, depth=0):
    if depth > 20:
        raise SystemExit("decomposition loop at %04X" % cp)
    if cp in extra:
        parts = extra[cp]
    else:
        rec = record_of(cp, chars, ranges)
        if rec is None or not rec["decomp"]:
            return [cp]
        parts = [int(x, 16) for x in rec["decomp"].split() if not x.startswith("<")]
    out = []
    for p in parts:
        out.extend(full_decomposition(p, chars, ranges, extra, depth + 1))
    return out


def base_composition(cp, chars, ranges, extra):
    rec = chars[cp]
    if cp not in extra and not rec["decomp"]:
        return None
    seq = []
    for p in full_decomposition(cp, chars, ranges, extra):
        prec = record_of(p, chars, ranges)
        if prec is None or prec["cat"] not in BASE_KEPT:
            continue
        seq.append(prec["upper"])
    return seq or None


def word_class(cat):
    if cat in LETTER_OR_NUMBER:
        return 0
    if cat in MODIFIER_OR_MARK:
        return 1
    return 2


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    ucd, base_letters, output = sys.argv[1:]
    ages = parse_age(ucd)
    chars, ranges = parse_data(ucd, ages)
    range_ends = {end for first, last, _ in ranges for end in (first, last)}
    extra = parse_base_letters(base_letters)

    pool = []
    pool_index = {}
    entries = []
    for cp in sorted(chars):
        rec = chars[cp]
        comp = None if cp in range_ends else base_composition(cp, chars, ranges, extra)
        at = -1
        if comp:
            key = tuple(comp)
            if key not in pool_index:
                pool_index[key] = len(pool)
                pool.extend(comp)
                pool.append(0)
            at = pool_index[key]
        entries.append((cp, rec["upper"], word_class(rec["cat"]),
                        BIDI_CLASSES.index(rec["bidi"]), at))

    compositions = sum(1 for e in entries if e[4] >= 0)
    lines = [
        "// Generated by make_unicode_table.py from the Unicode character database;",
        "// do not edit. %d entries, %d with base letters." % (len(entries), compositions),
        '#include "engine/services/unicode/unicode_table.h"',
        "",
        "const wchar_t g_wchUnicodeCompositions[] = {",
    ]
    for i in range(0, len(pool), 12):
        lines.append("    " + ", ".join("0x%X" % c for c in pool[i:i + 12]) + ",")
    lines.append("};")
    lines.append("")
    lines.append("const STvoUnicodeCharacterEntry g_uctTvoUnicodeCharactersTable[] = {")
    for cp, upper, cls, bidi, at in entries:
        comp = "g_wchUnicodeCompositions + %d" % at if at >= 0 else "nullptr"
        lines.append("    {0x%X, 0x%X, %d, static_cast<BidiClass>(%d), %s}," % (cp, upper, cls, bidi, comp))
    lines.append("};")
    lines.append("")
    lines.append("const int g_iTvoUnicodeCharactersCount = %d;" % len(entries))
    lines.append("")
    index_of = {e[0]: i for i, e in enumerate(entries)}
    lines.append("const STvoUnicodeRange g_TvoUnicodeRanges[] = {")
    for first, last, _ in sorted(ranges):
        lines.append("    {0x%X, 0x%X, %d}," % (first, last, index_of[first]))
    lines.append("};")
    lines.append("")
    lines.append("const int g_iTvoUnicodeRangesCount = %d;" % len(ranges))
    tmp = output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, output)
    print("character table: %d entries, %d with base letters" % (len(entries), compositions))


if __name__ == "__main__":
    main()
