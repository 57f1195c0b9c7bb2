#!/usr/bin/env python3
"""Writes the character-set data texts of the phonetic data file.

For every byte of a code page, iconv gives its character and UnicodeData.txt
its class, case pairs and decomposition. Each text holds two heading lines
and then one record a byte value:

  code-point type lower upper plain key stripped base

code-point is the character's number (-1 for a byte the code page leaves
undefined); type is "letter", "space" or "other"; lower, upper, plain
(lower case without accents), stripped (the same) and base (without accents)
are byte values in the same code page, the byte itself where the code page
has no such character. key is the generic phonetic key byte: an ASCII
capital or digit for letters and digits, 0 for everything else, so that
generic keys are plain ASCII whatever the code page.

Usage: make_charsets.py UNICODE_DATA OUTPUT_FOLDER
"""

import subprocess
import sys

CHARSETS = [
    ("iso8859-1", "ISO-8859-1"),
    ("cp1251", "CP1251"),
    ("cp1252", "CP1252"),
    ("cp1253", "CP1253"),
    ("cp1254", "CP1254"),
    ("cp1255", "CP1255"),
    ("cp1256", "CP1256"),
]

LATIN_VOWELS = set("AEIOUY")

# Latin letters without a decomposition to an ASCII letter.
LATIN_EXTRA = {
    "SHARP S": "S", "AE": "A", "OE": "A", "O WITH STROKE": "A", "THORN": "T",
    "ETH": "D", "L WITH STROKE": "L", "D WITH STROKE": "D", "DOTLESS I": "A", "KRA": "K",
    "F WITH HOOK": "F", "FEMININE ORDINAL INDICATOR": "A", "MASCULINE ORDINAL INDICATOR": "A",
    "H WITH STROKE": "H",
}

# One ASCII code a letter of the other scripts; vowels and vowel carriers are A.
CYRILLIC = {
    "A": "A", "BE": "B", "VE": "V", "GHE": "G", "GHE WITH UPTURN": "G", "DE": "D", "IE": "A", "IO": "A",
    "ZHE": "J", "ZE": "Z", "I": "A", "SHORT I": "J", "KA": "K", "EL": "L", "EM": "M", "EN": "N", "O": "A",
    "PE": "P", "ER": "R", "ES": "S", "TE": "T", "U": "A", "EF": "F", "HA": "H", "TSE": "C", "CHE": "4",
    "SHA": "6", "SHCHA": "6", "HARD SIGN": "", "YERU": "A", "SOFT SIGN": "", "E": "A", "YU": "A",
    "YA": "A", "BYELORUSSIAN-UKRAINIAN I": "A", "YI": "A", "UKRAINIAN IE": "A", "SHORT U": "V",
    "DJE": "D", "GJE": "G", "KJE": "K", "JE": "J", "LJE": "L", "NJE": "N", "TSHE": "4", "DZHE": "J",
    "DZE": "Z",
}
GREEK = {
    "ALPHA": "A", "BETA": "V", "GAMMA": "G", "DELTA": "D", "EPSILON": "A", "ZETA": "Z", "ETA": "A",
    "THETA": "Q", "IOTA": "A", "KAPPA": "K", "LAMDA": "L", "MU": "M", "NU": "N", "XI": "X",
    "OMICRON": "A", "PI": "P", "RHO": "R", "SIGMA": "S", "FINAL SIGMA": "S", "TAU": "T", "UPSILON": "A",
    "PHI": "F", "CHI": "H", "PSI": "W", "OMEGA": "A",
}
HEBREW = {
    "ALEF": "A", "BET": "B", "GIMEL": "G", "DALET": "D", "HE": "H", "VAV": "V", "ZAYIN": "Z",
    "HET": "H", "TET": "T", "YOD": "Y", "FINAL KAF": "K", "KAF": "K", "LAMED": "L", "FINAL MEM": "M",
    "MEM": "M", "FINAL NUN": "N", "NUN": "N", "SAMEKH": "S", "AYIN": "A", "FINAL PE": "P", "PE": "P",
    "FINAL TSADI": "C", "TSADI": "C", "QOF": "K", "RESH": "R", "SHIN": "6", "TAV": "T",
    "HEBREW LIGATURE YIDDISH DOUBLE VAV": "V", "HEBREW LIGATURE YIDDISH VAV YOD": "V",
    "HEBREW LIGATURE YIDDISH DOUBLE YOD": "Y",
}
ARABIC = {
    "ALEF": "A", "ALEF WITH MADDA ABOVE": "A", "ALEF WITH HAMZA ABOVE": "A", "ALEF WITH HAMZA BELOW": "A",
    "HAMZA": "A", "WAW WITH HAMZA ABOVE": "A", "YEH WITH HAMZA ABOVE": "A", "ALEF MAKSURA": "A",
    "BEH": "B", "PEH": "P", "TEH": "T", "TEH MARBUTA": "H", "THEH": "T", "JEEM": "J", "TCHEH": "4",
    "HAH": "H", "KHAH": "X", "DAL": "D", "THAL": "Z", "REH": "R", "ZAIN": "Z", "JEH": "J", "SEEN": "S",
    "SHEEN": "6", "SAD": "S", "DAD": "D", "TAH": "T", "ZAH": "Z", "AIN": "A", "GHAIN": "G", "FEH": "F",
    "QAF": "K", "KAF": "K", "KEHEH": "K", "GAF": "G", "LAM": "L", "MEEM": "M", "NOON": "N",
    "NOON GHUNNA": "N", "HEH": "H", "HEH GOAL": "H", "WAW": "W", "YEH": "Y", "FARSI YEH": "Y",
    "HAMZA ABOVE": "A", "HEH DOACHASHMEE": "H", "RREH": "R", "TTEH": "T", "DDAL": "D", "YEH BARREE": "Y",
}


def read_unicode(path):
    table = {}
    with open(path, encoding="ascii") as data:
        for line in data:
            f = line.rstrip("\n").split(";")
            table[int(f[0], 16)] = {
                "name": f[1], "category": f[2], "decomposition": f[5],
                "upper": int(f[12], 16) if f[12] else None, "lower": int(f[13], 16) if f[13] else None,
            }
    return table


def decode_all(iconv_name):
    """The character of each byte, None where the code page has none.

    One iconv run over every byte followed by a line feed; -c drops the
    bytes it cannot convert, so an undefined byte leaves its line empty.
    """
    text = b"".join(bytes([b]) + b"\n" for b in range(256))
    run = subprocess.run(["iconv", "-c", "-f", iconv_name, "-t", "UTF-32BE"], input=text,
                         capture_output=True, check=False)
    out = [int.from_bytes(run.stdout[i:i + 4], "big") for i in range(0, len(run.stdout), 4)]
    chars = []
    pos = 0
    for b in range(256):
        if out[pos] == 10 and b != 10:
            chars.append(None)
            pos += 1
        else:
            chars.append(out[pos])
            pos += 2
    if pos != len(out):
        sys.exit(f"unexpected iconv output for {iconv_name}")
    return chars


def base_of(unicode, cp):
    """The character without marks: the first character of its canonical decomposition, again."""
    while cp in unicode:
        d = unicode[cp]["decomposition"]
        if not d or d.startswith("<"):
            break
        cp = int(d.split()[0], 16)
    return cp


def key_of(unicode, cp):
    if cp is None:
        return 0
    if ord("0") <= cp <= ord("9"):
        return cp
    info = unicode.get(cp)
    if info is None or not info["category"].startswith("L"):
        return 0
    base = base_of(unicode, cp)
    name = unicode[base]["name"] if base in unicode else info["name"]
    if base < 128 and chr(base).isalpha():
        letter = chr(base).upper()
        return ord("A" if letter in LATIN_VOWELS else letter)
    code = None
    for script, table in (("LATIN", LATIN_EXTRA), ("CYRILLIC", CYRILLIC), ("GREEK", GREEK),
                          ("HEBREW", HEBREW), ("ARABIC", ARABIC)):
        if name.startswith(script + " ") or script == "LATIN":
            rest = name
            for prefix in (script + " CAPITAL LETTER ", script + " SMALL LETTER ", script + " LETTER ",
                           "LATIN CAPITAL LIGATURE ", "LATIN SMALL LIGATURE ", "LATIN CAPITAL LETTER ",
                           "LATIN SMALL LETTER "):
                if rest.startswith(prefix):
                    rest = rest[len(prefix):]
                    break
            if rest in table:
                code = table[rest]
                break
    if code is None and name in ("FEMININE ORDINAL INDICATOR", "MASCULINE ORDINAL INDICATOR"):
        code = "A"
    if code is None and name == "MICRO SIGN":
        code = "M"
    return ord(code) if code else 0


def build(unicode, iconv_name):
    chars = decode_all(iconv_name)
    byte_of = {}
    for b, cp in enumerate(chars):
        if cp is not None and cp not in byte_of:
            byte_of[cp] = b
    records = []
    for b, cp in enumerate(chars):
        info = unicode.get(cp) if cp is not None else None
        category = info["category"] if info else ""
        if category.startswith("L"):
            kind = "letter"
        elif category == "Zs" or cp in (9, 10, 11, 12, 13):
            kind = "space"
        else:
            kind = "other"
        lower = byte_of.get(info["lower"], b) if info and info["lower"] is not None else b
        upper = byte_of.get(info["upper"], b) if info and info["upper"] is not None else b
        base = byte_of.get(base_of(unicode, cp), b) if cp is not None else b
        plain_cp = base_of(unicode, chars[lower]) if chars[lower] is not None else None
        plain = byte_of.get(plain_cp, lower) if plain_cp is not None else lower
        records.append((cp if cp is not None else -1, kind, lower, upper, plain, key_of(unicode, cp), plain, base))
    # A letter and its other case key alike.
    for b, r in enumerate(records):
        if r[1] == "letter" and r[5] == 0 and records[r[2]][5] != 0:
            records[b] = r[:5] + (records[r[2]][5],) + r[6:]
    return records


def write(folder, name, records):
    with open(f"{folder}/{name}.dat", "w", encoding="ascii", newline="\n") as out:
        out.write(f"# {name}: character data for phonetic keys, made by make_charsets.py\n")
        out.write("# code-point type lower upper plain key stripped base\n")
        for r in records:
            out.write(" ".join(str(v) for v in r) + "\n")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    unicode = read_unicode(sys.argv[1])
    for name, iconv_name in CHARSETS:
        write(sys.argv[2], name, build(unicode, iconv_name))


if __name__ == "__main__":
    main()
