#!/usr/bin/env python3
"""Builds the constant tables of the lexical parsers, the language
morphologies and language detection from their text form (tables.md).

Every table is checked against the row counts it must have before anything
is written, so a damaged or half-edited text fails here rather than in a
lookup.

Usage: make_tables.py <tables.md> <output .cpp>
"""
import re
import sys

CODE = re.compile(r"U\+([0-9A-F]{4,6})")
QUOTED = re.compile(r'"([^"]*)"')

# Indices of g_vwchTurkishVerbsBaseFormSuffixes named by each group heading
# of the conjugation list.
BASE_SUFFIXES = ["amak", "emek", "tmek", "mak", "mek"]
TURKISH_LENGTHS = {13: 6, 12: 6, 11: 27, 10: 72, 9: 86, 8: 171, 7: 172, 6: 172, 5: 140, 4: 51, 3: 10}
TURKISH_REPEATED = {"rlarmış", "rlermiş", "arlardı", "rlardı", "rlerdi"}
TURKISH_LETTERS = set("abcdefghijklmnoprstuvyzıişü")


def fail(message):
    sys.exit("make_tables.py: " + message)


def expect(condition, message):
    if not condition:
        fail(message)


def sections(text):
    """The body of each '## ' section by its heading."""
    found = {}
    name = None
    for line in text.split("\n"):
        if line.startswith("## "):
            name = line[3:].strip()
            found[name] = []
        elif name is not None:
            found[name].append(line)
    return found


def table_rows(lines):
    """The cells of the body rows of the markdown tables in lines."""
    rows = []
    for line in lines:
        if not line.startswith("|") or line.startswith("|---"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if cells and (cells[0].startswith("`") or cells[0] in ("row", "rows", "nature")):
            continue  # a header row
        rows.append(cells)
    return rows


def wide(text):
    out = []
    for ch in text:
        c = ord(ch)
        if ch in "\\\"":
            out.append("\\" + ch)
        elif ch in "\t\r\n":
            out.append({"\t": "\\t", "\r": "\\r", "\n": "\\n"}[ch])
        elif 0x20 <= c < 0x7F:
            out.append(ch)
        else:
            out.append("\\U%08X" % c)
    return 'L"' + "".join(out) + '"'


def delimiters(lines):
    by_name = {}
    for line in lines:
        match = re.match(r"- `(\w+)`, (\d+) characters: (.*)$", line)
        if not match:
            continue
        name, count, body = match.group(1), int(match.group(2)), match.group(3)
        if body.startswith("the same list in the same order without"):
            removed = [int(c, 16) for c in CODE.findall(body)]
            codes = [c for c in by_name["s_wszWordSeperators"][1] if c not in removed]
        else:
            codes = [int(c, 16) for c in CODE.findall(body)]
        expect(len(codes) == count, "%s has %d characters, not %d" % (name, len(codes), count))
        by_name[name] = (count, codes)
    for name, count in (("s_wszWhiteSpaces", 4), ("s_wszWordSeperators", 39), ("s_wszWordSeperatorsSmall", 37)):
        expect(name in by_name and by_name[name][0] == count, "delimiter set %s missing or not %d long" % (name, count))
    return by_name


def prefix_table(lines, count, name):
    rows = []
    for cells in table_rows(lines):
        expect(len(cells) == 3, "%s: bad row %r" % (name, cells))
        prefix = QUOTED.fullmatch(cells[1]).group(1)
        expect(int(cells[0]) == len(rows) + 1, "%s: rows out of order at %s" % (name, cells[0]))
        expect(0 < len(prefix) < 20, "%s: prefix %r too long" % (name, prefix))
        rows.append((prefix, int(cells[2], 0)))
    expect(len(rows) == count, "%s has %d rows, not %d" % (name, len(rows), count))
    return rows


def turkish_fold(text):
    return "".join({"ı": "I", "i": "I", "ş": "S", "ü": "U"}.get(ch, ch.upper()) for ch in text)


def turkish(lines):
    base = None
    suffixes = []
    conjugations = []
    body = "\n".join(lines)
    match = re.search(r"`g_vwchTurkishVerbsBaseFormSuffixes`, in index order: (.*)\.", body)
    expect(match is not None, "Turkish base-form suffixes missing")
    base = [m for m in QUOTED.findall(match.group(1))]
    expect(base == BASE_SUFFIXES, "Turkish base-form suffixes are %r" % base)

    in_suffixes = False
    for line in lines:
        if line.startswith("`g_vwseTurkishWordSuffixes`"):
            in_suffixes = True
            continue
        if in_suffixes and line.startswith("|"):
            if line.startswith("|---") or line.startswith("| row"):
                continue
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            expect(len(cells) == 5 and int(cells[0]) == len(suffixes) + 1, "Turkish suffix row %r" % cells)
            length = int(cells[1])
            folded = QUOTED.fullmatch(cells[2]).group(1)
            written = QUOTED.fullmatch(cells[3]).group(1)
            expect(len(written) == length and len(folded) == length, "Turkish suffix %r: length" % written)
            expect(turkish_fold(written) == folded, "Turkish suffix %r: folded form %r" % (written, folded))
            suffixes.append((length, folded, written, int(cells[4], 0)))
        elif in_suffixes and suffixes and not line.startswith("|"):
            in_suffixes = False

        group = re.match(r'- (.*) \((\d+) rows\): (.*)\.$', line)
        if group:
            names = QUOTED.findall(group.group(1))
            indices = [BASE_SUFFIXES.index(n) for n in names]
            forms = [f.strip() for f in group.group(3).split(",")]
            expect(len(forms) == int(group.group(2)),
                   "Turkish group %r has %d forms, not %s" % (names, len(forms), group.group(2)))
            for form in forms:
                expect(set(form) <= TURKISH_LETTERS, "Turkish form %r has an unexpected letter" % form)
                conjugations.append((form, indices))
    expect(len(suffixes) == 18, "Turkish word suffixes: %d rows, not 18" % len(suffixes))
    expect(len(conjugations) == 913, "Turkish conjugations: %d rows, not 913" % len(conjugations))

    by_length = {}
    for form, _ in conjugations:
        by_length[len(form)] = by_length.get(len(form), 0) + 1
    expect(by_length == TURKISH_LENGTHS, "Turkish conjugations by length: %r" % by_length)
    seen = {}
    for form, indices in conjugations:
        seen.setdefault((form, tuple(indices)), 0)
        seen[(form, tuple(indices))] += 1
    twice = {form for (form, _), n in seen.items() if n == 2}
    expect(twice == TURKISH_REPEATED and max(seen.values()) == 2, "Turkish repeated forms: %r" % twice)
    # Longest suffixes first; within one length the list's own order.
    conjugations.sort(key=lambda row: -len(row[0]))
    return suffixes, conjugations


def arabic(lines):
    body = "\n".join(lines)
    match = re.search(r"The special prefixes, in order: (.*?)\. So", body)
    expect(match is not None, "Arabic special prefixes missing")
    special = ["".join(chr(int(c, 16)) for c in CODE.findall(part)) for part in match.group(1).split(";")]
    expect(len(special) == 3 and all(special), "Arabic special prefixes: %r" % special)

    rows = []
    for cells in table_rows(lines):
        expect(len(cells) == 4, "Arabic run %r" % cells)
        first, _, last = cells[0].partition("-")
        first = int(first)
        last = int(last) if last else first
        mask = int(cells[1], 0)
        expect(cells[2] in ("yes", "no"), "Arabic run %s: flag %r" % (cells[0], cells[2]))
        flag = cells[2] == "yes"
        prefixes = [p.strip() for p in cells[3].split(",")]
        expect(first == len(rows) + 1 and len(prefixes) == last - first + 1,
               "Arabic run %s holds %d prefixes" % (cells[0], len(prefixes)))
        for prefix in prefixes:
            expect(0 < len(prefix) < 20, "Arabic prefix %r" % prefix)
            expect(all(0x600 <= ord(ch) <= 0x6FF for ch in prefix), "Arabic prefix %r leaves the script" % prefix)
            rows.append((prefix, mask, flag))
    expect(len(rows) == 312, "Arabic prefixes: %d rows, not 312" % len(rows))
    return special, rows


def natures(lines):
    rows = []
    for cells in table_rows(lines):
        nature = int(cells[0])
        if nature == 0:
            continue
        expect(nature == len(rows) + 1, "text nature rows out of order at %d" % nature)
        ranges = []
        for part in cells[2].split(","):
            codes = [int(c, 16) for c in CODE.findall(part)]
            expect(len(codes) == 2 and codes[0] <= codes[1], "nature %d: range %r" % (nature, part))
            ranges.append(tuple(codes))
        charsets = [int(n) for n in re.findall(r'(\d+) "', cells[3])]
        expect(charsets and all(0 <= c < 21 for c in charsets), "nature %d: charsets %r" % (nature, charsets))
        rows.append((nature, ranges, charsets))
    expect(len(rows) == 8, "text natures: %d rows, not 8" % len(rows))
    return rows


def listed(body, name, count, longest, repeated):
    match = re.search(r"`%s`, in table order[^:]*: (.*)\.$" % name, body, re.M)
    expect(match is not None, "%s missing" % name)
    items = [item.strip() for item in match.group(1).split(",")]
    expect(len(items) == count, "%s has %d rows, not %d" % (name, len(items), count))
    expect(all(items), "%s has an empty row" % name)
    expect(max(len(item) for item in items) == longest, "%s: longest row is not %d" % (name, longest))
    twice = sorted({item for item in items if items.count(item) > 1})
    expect(twice == sorted(repeated) and all(items.count(item) == 2 for item in twice),
           "%s: repeated rows %r" % (name, twice))
    return items


def half_width(body, name, count, width):
    match = re.search(r"`CJapaneseMorphology::%s`: (\d+) rows.*?searched in this order: (.*)\.$" % name, body, re.M)
    expect(match is not None and int(match.group(1)) == count, "%s missing or not %d rows" % (name, count))
    rows = []
    for part in match.group(2).split(";"):
        codes = [int(c, 16) for c in CODE.findall(part)]
        expect(len(codes) == width and " to " in part, "%s: row %r" % (name, part))
        rows.append(codes)
    expect(len(rows) == count, "%s has %d rows, not %d" % (name, len(rows), count))
    return rows


def cjk(lines):
    body = "\n".join(lines)
    table2 = half_width(body, "sm_h2zTable2", 26, 3)
    table1 = half_width(body, "sm_h2zTable1", 63, 2)
    expect(sorted(row[0] for row in table1) == list(range(0xFF61, 0xFFA0)),
           "sm_h2zTable1 does not cover U+FF61 to U+FF9F once each")
    verbs = listed(body, "g_wcJapaneseVerbsAux", 367, 11, ["ないのでしたらば"])
    adjectives = listed(body, "g_wcJapaneseAdjAux", 95, 11, [])
    prefixes = listed(body, "g_wcKoreanNounsPrefixes", 45, 4, ["네"])
    suffixes = listed(body, "g_wcKoreanNounsSuffixes", 283, 5, ["일", "일지라도", "이야", "지", "일까요", "이였어요"])
    return table2, table1, verbs, adjectives, prefixes, suffixes


def main(source, target):
    with open(source, encoding="utf-8") as f:
        parts = sections(f.read())
    for name in ("Delimiters", "French prefixes", "Italian prefixes", "Turkish", "Arabic", "Text natures",
                 "Japanese and Korean"):
        expect(name in parts, "section %r missing" % name)
    delims = delimiters(parts["Delimiters"])
    french = prefix_table(parts["French prefixes"], 7, "French prefixes")
    italian = prefix_table(parts["Italian prefixes"], 22, "Italian prefixes")
    suffixes, conjugations = turkish(parts["Turkish"])
    special, arabic_rows = arabic(parts["Arabic"])
    nature_rows = natures(parts["Text natures"])
    table2, table1, verbs, adjectives, korean_prefixes, korean_suffixes = cjk(parts["Japanese and Korean"])

    out = [
        "// Generated by tools/morphology_tables/make_tables.py from tools/morphology_tables/tables.md.",
        "// Do not edit; change the text and run the script again.",
        '#include "engine/linguistics/morphology/cjk_morphology.h"',
        '#include "engine/linguistics/morphology/lexical_parser.h"',
        '#include "engine/linguistics/morphology/morphology_tables.h"',
        '#include "engine/linguistics/morphology/text_language_detection.h"',
        "",
    ]
    for name in ("s_wszWhiteSpaces", "s_wszWordSeperators", "s_wszWordSeperatorsSmall"):
        count, codes = delims[name]
        text = "".join(chr(c) for c in codes)
        out.append("const wchar_t CDefaultLexicalParser::%s[%d] = %s;" % (name, count + 1, wide(text)))
    out.append("")

    def prefix_rows(name, rows):
        out.append("const SWordPrefixCompare %s[%d] = {" % (name, len(rows)))
        for prefix, mask in rows:
            out.append("    {%s, 0x%X}," % (wide(prefix), mask))
        out.append("};")
        out.append("")

    prefix_rows("s_FrenchPrefixes", french)
    prefix_rows("s_ItalianPrefixes", italian)

    out.append("const wchar_t g_vwchTurkishVerbsBaseFormSuffixes[%d][5] = {%s};" %
               (len(BASE_SUFFIXES), ", ".join(wide(s) for s in BASE_SUFFIXES)))
    out.append("")
    out.append("const STurkishWordSuffixEntry g_vwseTurkishWordSuffixes[%d] = {" % len(suffixes))
    for length, folded, written, mask in suffixes:
        out.append("    {%d, %s, %s, 0x%X}," % (length, wide(folded), wide(written), mask))
    out.append("};")
    out.append("")
    out.append("const STurkishConjugationRuleEntry g_vtcreTurkishConjugations[%d] = {" % len(conjugations))
    for form, indices in conjugations:
        padded = indices + [-1] * (3 - len(indices))
        out.append("    {%d, %s, %s, {%s}}," % (len(form), wide(turkish_fold(form)), wide(form),
                                              ", ".join(str(i) for i in padded)))
    out.append("};")
    out.append("")

    out.append("const wchar_t s_SpecialPrefixes[%d][20] = {%s};" % (len(special), ", ".join(wide(s) for s in special)))
    out.append("")
    out.append("const SWordPrefixCompareSpecial s_ArabicPrefixes[%d] = {" % len(arabic_rows))
    for prefix, mask, flag in arabic_rows:
        out.append("    {%s, 0x%X, %d}," % (wide(prefix), mask, 1 if flag else 0))
    out.append("};")
    out.append("")

    out.append("namespace TN {")
    out.append("")
    range_count = sum(len(ranges) for _, ranges, _ in nature_rows)
    out.append("const STextNatureRange s_vTextNatureRanges[%d] = {" % range_count)
    for nature, ranges, _ in nature_rows:
        for low, high in ranges:
            out.append("    {0x%04X, 0x%04X, %d}," % (low, high, nature))
    out.append("};")
    out.append("")
    out.append("const int32_t s_vTextNatureToCharsetsMap[%d][21] = {" % len(nature_rows))
    for nature, _, charsets in nature_rows:
        values = [nature] + charsets + [-1]
        expect(len(values) <= 21, "nature %d: too many charsets" % nature)
        out.append("    {%s}," % ", ".join(str(v) for v in values))
    out.append("};")
    out.append("")
    out.append("}  // namespace TN")
    out.append("")

    def code_rows(name, rows, width):
        out.append("const uint32_t CJapaneseMorphology::%s[%d][%d] = {" % (name, len(rows), width))
        for row in rows:
            out.append("    {%s}," % ", ".join("0x%04X" % c for c in row))
        out.append("};")
        out.append("")

    code_rows("sm_h2zTable2", table2, 3)
    code_rows("sm_h2zTable1", table1, 2)
    for name, rows in (("g_wcJapaneseVerbsAux", verbs), ("g_wcJapaneseAdjAux", adjectives)):
        out.append("const wchar_t %s[%d][40] = {" % (name, len(rows)))
        for row in rows:
            out.append('    {%d, %s},' % (len(row), ", ".join("0x%04X" % ord(c) for c in row)))
        out.append("};")
        out.append("")
    for name, rows in (("g_wcKoreanNounsPrefixes", korean_prefixes), ("g_wcKoreanNounsSuffixes", korean_suffixes)):
        out.append("const SKoreanAffix %s[%d] = {" % (name, len(rows)))
        for row in rows:
            out.append("    {%d, %s}," % (len(row), wide(row)))
        out.append("};")
        out.append("")
    out.pop()

    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
