#!/usr/bin/env python3
"""Builds the constant tables of the Hebrew analyser from their text form
(hebrew.md) and the feature codes of hebrew_feature_codes.h.

Every table is checked against the row counts it must have before anything
is written, so a damaged or half-edited text fails here rather than in an
analysis.

Usage: make_hebrew_tables.py <hebrew.md> <hebrew_feature_codes.h> <output .cpp>
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_tables import expect, fail, sections  # noqa: E402

MARKS = {"full stop": ord("."), "hyphen": ord("-"), "double quote": ord('"'), "apostrophe": ord("'"),
         "slash": ord("/")}
MARK_NUMBERS = {"full stop": 27, "hyphen": 28, "double quote": 29, "apostrophe": 30, "slash": 31}
TELLING = {
    61: (1, 0x100200, 0, 0x6, 0, 0x10080000, 0, 0, 0x8),
    306: (2, 0x1000, 0, 0x6, 0x40, 0, 0x1000000, 0x203, 0x4),
    310: (3, 0x2000, 0, 0xE, 0x24, 0, 0x1, 0, 0x4),
    404: (1, 0x2A0940, 0, 0x3, 0x1, 0, 0, 0, 0x1),
    406: (2, 0x302F, 0, 0x3, 0x10, 0, 0, 0, 0x1),
}


def table_rows(lines):
    """The cells of the body rows of the tables in lines (header rows, the
    ones just above a |--- line, are left out)."""
    rows = []
    for i, line in enumerate(lines):
        if not line.startswith("|") or line.startswith("|---"):
            continue
        if i + 1 < len(lines) and lines[i + 1].startswith("|---"):
            continue
        rows.append([c.strip() for c in line.strip().strip("|").split("|")])
    return rows


def number(text):
    return int(text, 0)


def main():
    if len(sys.argv) != 4:
        fail("usage: make_hebrew_tables.py <hebrew.md> <hebrew_feature_codes.h> <output .cpp>")
    with open(sys.argv[1], encoding="utf-8") as f:
        found = sections(f.read())
    with open(sys.argv[2], encoding="utf-8") as f:
        codes = {m.group(1): int(m.group(2)) for m in re.finditer(r"^\s*(k\w+) = (\d+),", f.read(), re.M)}
    expect(codes, "no feature codes in the header")

    letters = table_rows(found.get("Letters", []))
    expect(len(letters) == 27, "27 letters expected, found %d" % len(letters))
    byte_of = {}
    numbers = [0] * 256
    for analyser, cp, name, num in letters:
        a = number(analyser)
        expect(number(cp) == a + 0x60, "letter %s: code page byte is not the analyser byte plus 0x60" % name)
        byte_of[name] = a
        numbers[a] = int(num)
    for name, value in MARKS.items():
        byte_of[name] = value
        numbers[value] = MARK_NUMBERS[name]
    expect(len(MARKS) == 5, "5 marks expected")
    expect(sorted(numbers[b] for b in byte_of.values()) == list(range(32)), "letter numbers must be 0 to 31")

    def spell(text):
        out = []
        words = text.replace("/", " slash ").split()
        i = 0
        while i < len(words):
            two = " ".join(words[i:i + 2])
            if two in byte_of:
                out.append(byte_of[two])
                i += 2
            elif words[i] in byte_of:
                out.append(byte_of[words[i]])
                i += 1
            else:
                fail("unknown letter '%s' in '%s'" % (words[i], text))
        return out

    particles = table_rows(found.get("Particles", []))
    expect(len(particles) == 23, "23 particle rows expected, found %d" % len(particles))
    particle_rows = []
    for cells in particles:
        spelt = spell(cells[0])
        splits = []
        for cell in cells[1:1 + len(spelt)]:
            if cell == "(not split)":
                break
            if cell == "none":
                splits.append((0, 0))
                continue
            m = re.match(r"yes / (\d+)$", cell)
            expect(m is not None, "bad particle cell '%s'" % cell)
            splits.append((1, int(m.group(1))))
        particle_rows.append((spelt, splits))

    article = table_rows(found.get("Article suffixes", []))
    expect(len(article) == 16, "16 article suffix rows expected, found %d" % len(article))

    nouns = table_rows(found.get("Noun suffixes", []))
    expect(len(nouns) == 100, "noun suffix codes 1 to 100 expected, found %d" % len(nouns))
    noun_rows = {}
    for cells in nouns:
        code = int(cells[0])
        t1, t2, t3 = (number(c) for c in cells[2:5])
        spelt = [] if cells[1] == "no suffix" else spell(cells[1])
        expect(len(spelt) <= 7, "suffix %d is longer than 7 letters" % code)
        builders = "" if cells[5] == "-" else cells[5]
        wanted = ("R" if (t2 & 0x0F0FFC00 or t3 & 0x9EFFFFFF) else "") + ("H" if t1 & 0x01FFFBFF else "") + \
                 ("T" if t1 & 0x3E000000 else "") + ("M" if t2 & 0x10000000 else "") + \
                 ("Y" if t2 & 0xE0000000 else "")
        expect(builders == wanted, "suffix %d: builders %s do not follow from its masks (%s)" % (code, builders, wanted))
        noun_rows[code] = (spelt, t1, t2, t3)
    expect(sorted(noun_rows) == list(range(1, 101)), "noun suffix codes must be 1 to 100")
    article_rows = []
    for cells in article:
        code = int(cells[0].strip("`"))
        expect(code in noun_rows, "article suffix %d is no noun suffix" % code)
        article_rows.append((code,) + tuple(number(c) for c in cells[1:4]))

    slash = table_rows(found.get("Slash endings", []))
    expect(len(slash) == 7, "7 slash endings expected, found %d" % len(slash))
    slash_rows = [(spell(w), spell(r)) for w, r in slash]

    confusable = table_rows(found.get("Confusable letters", []))
    expect(len(confusable) == 32, "32 confusable rows expected, found %d" % len(confusable))
    confusable_rows = []
    for i, cells in enumerate(confusable):
        expect(int(cells[0]) == i, "confusable rows out of order at %s" % cells[0])
        expect(len(cells) == 7, "confusable row %d needs 5 letters" % i)
        confusable_rows.append([spell(c)[0] for c in cells[2:7]])

    addition = " ".join(l for l in found.get("Addition order", []) if l.strip())
    addition_letters = [spell(n.strip())[0] for n in addition.split(",")]
    expect(len(addition_letters) == 26, "26 letters in the addition order expected, found %d" % len(addition_letters))

    starts_text = " ".join(l for l in found.get("Tense prefix pattern starts", []) if l.strip())
    starts = [int(v) for v in starts_text.replace(",", " ").split()]
    expect(len(starts) == 58, "58 pattern starts expected, found %d" % len(starts))
    expect(all(a <= b for a, b in zip(starts, starts[1:])), "pattern starts must not decrease")
    expect(starts[0] == 0 and starts[-1] == 439, "pattern starts must run from 0 to 439")

    conj = table_rows(found.get("Conjugation patterns", []))
    expect(len(conj) == 439, "439 conjugation rows expected, found %d" % len(conj))
    conj_rows = []
    for i, cells in enumerate(conj):
        expect(int(cells[0]) == i, "conjugation rows out of order at %s" % cells[0])
        pattern = int(cells[1])
        expect(starts[pattern] <= i < starts[pattern + 1], "row %d lies outside the rows of pattern %d" % (i, pattern))
        if cells[2] == "reserved":
            conj_rows.append((0,) * 9)
            continue
        body = int(cells[2])
        expect(1 <= body <= 5, "row %d: body length %d" % (i, body))
        features = [0, 0, 0, 0]
        for name in cells[6].split():
            expect(name in codes, "row %d: unknown feature code %s" % (i, name))
            c = codes[name]
            expect(not 32 <= c <= 41, "row %d: code %d is a particle restriction" % (i, c))
            features[c // 32] |= 1 << (c % 32)
        row = (body, number(cells[3]), number(cells[4]), number(cells[5])) + tuple(features) + (number(cells[7]),)
        if i in TELLING:
            expect(row == TELLING[i], "row %d must be %s" % (i, TELLING[i]))
        conj_rows.append(row)

    written = sum(1 for row in conj_rows if row != (0,) * 9)
    expect(written == 365, "365 written conjugation rows expected, found %d" % written)

    out = []
    w = out.append
    w("// Generated by tools/morphology_tables/make_hebrew_tables.py from")
    w("// tools/morphology_tables/hebrew.md; do not edit.")
    w('#include "engine/linguistics/morphology/hebrew/hebrew_tables.h"')
    w("")
    w("namespace HebrewTables {")
    w("")
    w("const uint8_t kLetterNumbers[256] = {")
    for i in range(0, 256, 16):
        w("    " + ", ".join(str(n) for n in numbers[i:i + 16]) + ",")
    w("};")
    w("")
    w("const SParticleRow kParticleRows[kParticleRowCount] = {")
    for spelt, splits in particle_rows:
        w("    {{%s}, %d, {%s}, {%s}, %d}," % (", ".join("0x%02X" % b for b in spelt + [0] * (4 - len(spelt))),
                                           len(spelt), ", ".join(str(s[0]) for s in splits + [(0, 0)] * (4 - len(splits))),
                                           ", ".join(str(s[1]) for s in splits + [(0, 0)] * (4 - len(splits))),
                                           len(splits)))
    w("};")
    w("")
    w("const SArticleSuffix kArticleSuffixes[kArticleSuffixCount] = {")
    for code, t1, t2, t3 in article_rows:
        w("    {%d, 0x%08X, 0x%08X, 0x%08X}," % (code, t1, t2, t3))
    w("};")
    w("")
    w("const SNounSuffix kNounSuffixes[kNounSuffixCodeCount] = {")
    w("    {{0}, 0, 0, 0, 0},")
    for code in range(1, 101):
        spelt, t1, t2, t3 = noun_rows[code]
        w("    {{%s}, %d, 0x%08X, 0x%08X, 0x%08X}," % (", ".join("0x%02X" % b for b in spelt) or "0", len(spelt), t1, t2, t3))
    w("};")
    w("")
    w("const uint16_t kPrefixPatternStarts[kPrefixPatternStartCount] = {")
    w("    " + ", ".join(str(s) for s in starts) + ",")
    w("};")
    w("")
    w("const SConjugation kConjugations[kConjugationCount] = {")
    for row in conj_rows:
        w("    {" + ", ".join("0x%X" % v for v in row) + "},")
    w("};")
    w("")
    w("const SSlashEnding kSlashEndings[kSlashEndingCount] = {")
    for written, real in slash_rows:
        w("    {{%s}, %d, {%s}, %d}," % (", ".join("0x%02X" % b for b in written), len(written),
                                       ", ".join("0x%02X" % b for b in real), len(real)))
    w("};")
    w("")
    w("const uint8_t kConfusables[kConfusableRowCount][kConfusableColumnCount] = {")
    for row in confusable_rows:
        w("    {" + ", ".join("0x%02X" % b for b in row) + "},")
    w("};")
    w("")
    w("const uint8_t kAdditionOrder[kAdditionOrderCount] = {")
    w("    " + ", ".join("0x%02X" % b for b in addition_letters) + ",")
    w("};")
    w("")
    w("}  // namespace HebrewTables")
    with open(sys.argv[3], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
