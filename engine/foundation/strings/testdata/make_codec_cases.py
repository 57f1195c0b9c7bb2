#!/usr/bin/env python3
"""Writes codec_cases.txt: inputs and expected outputs of the UTF converters
and the URL unescaping, for unicode_codecs_differential_test.cpp.

Python's own codecs decide what is well-formed and how each character is
encoded; urllib.parse cross-checks the URL decoding of valid escapes. The
file is committed, so the tests need no Python. Regenerate with

    python3 engine/foundation/strings/testdata/make_codec_cases.py \
        > engine/foundation/strings/testdata/codec_cases.txt

Each line: op flags room input result consumed output, units in hex
(2, 4 or 8 digits for UTF-8, UTF-16 and UTF-32), "-" for none. For the URL
lines room, result and consumed are 0; "url" works on bytes, "wurl" on
UTF-32 characters. Result codes: 0 ok, 1 source exhausted, 2 target
exhausted, 3 source illegal.
"""

import random
import re
import sys
import urllib.parse

OK, EXHAUSTED, TARGET, ILLEGAL = 0, 1, 2, 3
STRICT, LENIENT = 0, 1
WIDTH = {8: 2, 16: 4, 32: 8}
FFFD = 0xFFFD


def lead_length(b):
    """How many bytes the converters take a UTF-8 lead byte to announce."""
    if b < 0xC0:
        return 1
    if b < 0xE0:
        return 2
    if b < 0xF0:
        return 3
    if b < 0xF8:
        return 4
    return 5 if b < 0xFC else 6


# A source character: (units, kind, code point); kind is "ok", "lone"
# (a surrogate value), "beyond" (above U+10FFFF), "illegal" or "cut".
def chars_utf8(data):
    i = 0
    while i < len(data):
        n = lead_length(data[i])
        if n > len(data) - i:
            yield n, "cut", None
            return
        try:
            text = bytes(data[i:i + n]).decode("utf-8")
            yield n, "ok", ord(text)
        except UnicodeDecodeError:
            yield n, "illegal", None
            return
        i += n


def chars_utf16(units):
    i = 0
    while i < len(units):
        u = units[i]
        if 0xD800 <= u <= 0xDBFF:
            if i + 1 == len(units):
                yield 1, "cut", None
                return
            pair = b"".join(x.to_bytes(2, "little") for x in units[i:i + 2])
            try:
                yield 2, "ok", ord(pair.decode("utf-16-le"))
                i += 2
                continue
            except UnicodeDecodeError:
                pass
        if 0xD800 <= u <= 0xDFFF:
            yield 1, "lone", u
        else:
            yield 1, "ok", ord(u.to_bytes(2, "little").decode("utf-16-le"))
        i += 1


def chars_utf32(values):
    for v in values:
        try:
            yield 1, "ok", ord(v.to_bytes(4, "little").decode("utf-32-le"))
        except UnicodeDecodeError:
            yield 1, ("lone" if 0xD800 <= v <= 0xDFFF else "beyond"), v


def encode(c, bits):
    if bits == 32:
        return [c]
    if bits == 16:
        data = chr(c).encode("utf-16-le", "surrogatepass")
        return [int.from_bytes(data[k:k + 2], "little") for k in range(0, len(data), 2)]
    return list(chr(c).encode("utf-8"))


def convert(src_bits, dst_bits, flags, room, units):
    """The converters' answer: result, units consumed, units written."""
    chars = {8: chars_utf8, 16: chars_utf16, 32: chars_utf32}[src_bits](units)
    out, consumed, result = [], 0, OK
    room_first = src_bits == 32 and dst_bits == 16
    for n, kind, c in chars:
        if room_first and len(out) >= room:
            return TARGET, consumed, out
        if kind == "cut":
            return EXHAUSTED, consumed, out
        if kind == "illegal":
            return ILLEGAL, consumed, out
        if kind == "lone":
            if flags == STRICT:
                return ILLEGAL, consumed, out
            if dst_bits == 8:
                c = FFFD  # UTF-8 has no form for a surrogate
        if kind == "beyond":
            if flags == LENIENT:
                c = FFFD
            elif dst_bits == 16:
                result = ILLEGAL  # recorded, skipped, and the run goes on
                consumed += n
                continue
            else:
                return ILLEGAL, consumed, out
        written = encode(c, dst_bits)
        if len(out) + len(written) > room:
            return TARGET, consumed, out
        out += written
        consumed += n
    return result, consumed, out


def unescape_url(data):
    """The narrow URL unescaping on bytes."""
    hexdigits = b"0123456789abcdefABCDEF"
    out = bytearray()
    i = 0
    while i < len(data):
        b = data[i]
        if b == ord("+"):
            out.append(0x20)
            i += 1
        elif b == ord("%"):
            a = data[i + 1] if i + 1 < len(data) else None
            if a is None:
                out += b"?"
                break
            c = data[i + 2] if a in hexdigits and i + 2 < len(data) else None
            if a in hexdigits and c is not None and c in hexdigits:
                out += urllib.parse.unquote_to_bytes(bytes(data[i:i + 3]))
                i += 3
                continue
            out += b"?"
            i += 2 if a in hexdigits else 1
            if i >= len(data):
                break
            if data[i] != ord("%"):
                i += 1
        else:
            out.append(b)
            i += 1
    return bytes(out)


def hexs(units, bits):
    return "".join("%0*x" % (WIDTH[bits], u) for u in units) or "-"


def line(op, flags, room, units, bits_in, result, consumed, out, bits_out):
    return "%s %d %d %s %d %d %s" % (op, flags, room, hexs(units, bits_in), result, consumed, hexs(out, bits_out))


SAMPLE_CHARS = [0x41, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x20AC, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600,
                0x10FFFF]


def random_utf8(rng):
    data = []
    for _ in range(rng.randint(0, 8)):
        pick = rng.random()
        if pick < 0.5:
            c = rng.choice(SAMPLE_CHARS + [rng.randint(0x20, 0x10FFFF)])
            data += encode(c if not 0xD800 <= c <= 0xDFFF else 0xFFFD, 8)
        elif pick < 0.6:
            s = rng.randint(0xD800, 0xDFFF)  # a surrogate in the UTF-8 pattern
            data += [0xE0 | (s >> 12), 0x80 | ((s >> 6) & 0x3F), 0x80 | (s & 0x3F)]
        elif pick < 0.7:
            whole = encode(rng.choice([0x20AC, 0x1F600, 0x10FFFF, 0x800]), 8)
            data += whole[:rng.randint(1, len(whole) - 1)]
        else:
            data.append(rng.randint(0, 255))
    return data


def random_utf16(rng):
    units = []
    for _ in range(rng.randint(0, 10)):
        pick = rng.random()
        if pick < 0.4:
            units += encode(rng.choice(SAMPLE_CHARS), 16)
        elif pick < 0.7:
            units.append(rng.randint(0xD800, 0xDFFF))
        else:
            units.append(rng.randint(0, 0xFFFF))
    return units


def random_utf32(rng):
    values = []
    for _ in range(rng.randint(0, 8)):
        pick = rng.random()
        if pick < 0.4:
            values.append(rng.choice(SAMPLE_CHARS))
        elif pick < 0.55:
            values.append(rng.randint(0xD800, 0xDFFF))
        elif pick < 0.7:
            values.append(rng.randint(0x110000, 0x1FFFFF))
        elif pick < 0.8:
            values.append(rng.randint(0x200000, 0xFFFFFFFF))
        else:
            values.append(rng.randint(0, 0x10FFFF))
    return values


CONVERTERS = [(8, 16), (8, 32), (16, 8), (16, 32), (32, 8), (32, 16)]

EDGE_INPUTS = {
    8: [[], [0x41], [0xC3, 0xA9], [0xE2, 0x82, 0xAC], [0xF0, 0x9F, 0x98, 0x80], [0xF4, 0x8F, 0xBF, 0xBF],
        [0xED, 0x9F, 0xBF], [0xEE, 0x80, 0x80], [0xED, 0xA0, 0x80], [0xED, 0xBF, 0xBF], [0x41, 0xED, 0xA0, 0xBD],
        [0xC0, 0x80], [0xC1, 0xBF], [0xE0, 0x80, 0x80], [0xE0, 0x9F, 0xBF], [0xF0, 0x8F, 0xBF, 0xBF],
        [0xF4, 0x90, 0x80, 0x80], [0xF5, 0x80, 0x80, 0x80], [0xF8, 0x88, 0x80, 0x80, 0x80], [0xFF], [0x80],
        [0x41, 0xE2, 0x82], [0x41, 0xF0, 0x9F], [0xE0, 0x80], [0xC3, 0x41], [0x41, 0x00, 0x42]],
    16: [[], [0x41], [0xD83D, 0xDE00], [0x41, 0xD83D], [0xD83D], [0xD83D, 0x41], [0xDE00], [0x41, 0xDE00, 0x42],
         [0xDBFF, 0xDFFF], [0xD800, 0xDC00], [0xD800, 0xD800, 0xDC00], [0xDC00, 0xD800], [0xFFFF, 0xFFFE]],
    32: [[], [0x41], [0x1F600], [0x10FFFF], [0x110000], [0x41, 0x110000, 0x42], [0x1FFFFF], [0x200000],
         [0x7FFFFFFF], [0xFFFFFFFF], [0xD800], [0x41, 0xDFFF, 0x42], [0xD83D, 0xDE00], [0xFFFF]],
}

EDGE_URLS = [b"a+b%41%4a", b"%zz", b"%4", b"100%", b"%4g", b"%c3%a9", b"%4%41", b"%%41", b"%z%", b"%", b"%%",
             b"a%00%41", b"%FF", b"caf%E9", b"%E2%82x", b"%ED%A0%80", b"%F0%9F%98%80", b"%f4%90%80%80", b"+%2B+",
             b"%2", b"%g1", b"%%%"]


def main():
    rng = random.Random(20261217)
    lines = []
    for src, dst in CONVERTERS:
        op = "u%du%d" % (src, dst)
        flag_set = [STRICT] if (src, dst) == (8, 32) else [STRICT, LENIENT]
        cases = [(units, None) for units in EDGE_INPUTS[src]]
        maker = {8: random_utf8, 16: random_utf16, 32: random_utf32}[src]
        cases += [(maker(rng), rng.random()) for _ in range(90)]
        for units, cut in cases:
            for flags in flag_set:
                full = len(units) * 4 + 1
                rooms = [full]
                if cut is None and units:
                    rooms.append(1)  # too little room for most characters
                elif cut is not None and cut < 0.3:
                    rooms = [rng.randint(0, max(0, len(convert(src, dst, flags, full, units)[2]) - 1))]
                for room in rooms:
                    result, consumed, out = convert(src, dst, flags, room, units)
                    lines.append(line(op, flags, room, units, src, result, consumed, out, dst))

    alphabet = "ab+%%%4AfFgz0.-\u00e9\u4e2d"
    hex_pairs = ["%41", "%e9", "%C3%A9", "%E2%82%AC", "%F0%9F%98%80", "%ED%A0%80", "%80", "%FF", "%00", "%7f"]
    urls = list(EDGE_URLS)
    wide_urls = [u.decode("ascii") for u in EDGE_URLS] + ["\u00e9%41", "\u4e2d+%E4%B8%AD", "\U0001F600%zz"]
    for _ in range(150):
        pieces = [rng.choice(hex_pairs) if rng.random() < 0.35 else rng.choice(alphabet)
                  for _ in range(rng.randint(0, 10))]
        text = "".join(pieces)
        wide_urls.append(text)
        urls.append(text.encode("utf-8"))
    for url in urls:
        decoded = unescape_url(url)
        if not re.search(rb"%(?![0-9a-fA-F]{2})", url):
            # Without bad escapes the decoding is urllib's.
            assert decoded == urllib.parse.unquote_to_bytes(url.replace(b"+", b" ")), url
        lines.append(line("url", 0, 0, list(url), 8, 0, 0, list(decoded), 8))
    for text in wide_urls:
        decoded = unescape_url(text.encode("utf-8")).decode("utf-8", "replace")
        lines.append(line("wurl", 0, 0, [ord(c) for c in text], 32, 0, 0, [ord(c) for c in decoded], 32))
    sys.stdout.write("".join(l + "\n" for l in lines))


if __name__ == "__main__":
    main()
