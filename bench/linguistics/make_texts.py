#!/usr/bin/env python3
"""Takes short texts of eight languages from the translation catalogs (.mo)
that Debian packages install under /usr/share/locale: for each language the
translated strings (msgstr), for English the message ids, cleaned of format
directives, markup and mnemonics, kept when they hold 3 to 12 words.

Writes one text a line as "<language index>\\t<text>", 1,000 a language in a
fixed pseudo-random choice, so that every run measures the same texts.

Usage: make_texts.py <output.tsv> [per language]
"""
import glob
import os
import random
import re
import struct
import sys

# Language index of the engine's language table, and the catalog folders.
LANGUAGES = [
    (0, None),
    (1, ["fr"]),
    (2, ["it"]),
    (3, ["es"]),
    (4, ["nl"]),
    (5, ["pt", "pt_BR"]),
    (6, ["de"]),
    (13, ["tr"]),
]
LOCALE = "/usr/share/locale"

FORMAT = re.compile(r"%(\d+\$)?[-+ #0']*(\d+|\*)?(\.(\d+|\*))?(hh|h|ll|l|L|q|j|z|t|I)?[diouxXeEfFgGaAcspmn%]"
                    r"|\$\{[^}]*\}|\{[^}]*\}|<[^>]*>|&[a-z]+;")
WORD = re.compile(r"[^\W\d_][\w'’-]*", re.UNICODE)


def read_mo(path):
    """(msgid, msgstr) pairs of a .mo file, both decoded as UTF-8."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 28:
        return []
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">" if magic == 0xDE120495 else None
    if order is None:
        return []
    _, count, originals, translations = struct.unpack(order + "4I", data[4:20])
    pairs = []
    for i in range(count):
        try:
            olen, ooff = struct.unpack(order + "2I", data[originals + 8 * i: originals + 8 * i + 8])
            tlen, toff = struct.unpack(order + "2I", data[translations + 8 * i: translations + 8 * i + 8])
            msgid = data[ooff: ooff + olen].split(b"\0")[0].decode("utf-8")
            msgstr = data[toff: toff + tlen].split(b"\0")[0].decode("utf-8")
        except (struct.error, UnicodeDecodeError):
            continue
        if msgid and msgstr:
            pairs.append((msgid, msgstr))
    return pairs


def clean(text):
    text = FORMAT.sub(" ", text)
    text = text.replace("_", "").replace("&", "")
    text = " ".join(text.split())
    words = WORD.findall(text)
    if not 3 <= len(words) <= 12 or len(text) > 200:
        return None
    return text


def main(output, per_language):
    rng = random.Random(20261217)
    lines = []
    english = set()
    for index, folders in LANGUAGES:
        if folders is None:
            continue
        texts = set()
        for folder in folders:
            for path in sorted(glob.glob(os.path.join(LOCALE, folder, "LC_MESSAGES", "*.mo"))):
                for msgid, msgstr in read_mo(path):
                    translated = clean(msgstr)
                    if translated is not None and msgstr != msgid:
                        texts.add(translated)
                    source = clean(msgid)
                    if source is not None:
                        english.add(source)
        if len(texts) < per_language:
            sys.exit("only %d texts for language %d" % (len(texts), index))
        lines += [(index, t) for t in rng.sample(sorted(texts), per_language)]
    if len(english) < per_language:
        sys.exit("only %d English texts" % len(english))
    lines = [(0, t) for t in rng.sample(sorted(english), per_language)] + lines
    with open(output, "w", encoding="utf-8") as f:
        for index, text in lines:
            f.write("%d\t%s\n" % (index, text))


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 1000)
