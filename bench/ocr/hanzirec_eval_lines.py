#!/usr/bin/env python3
"""The Chinese line reader's evaluation lines, made again from a seed.

Two sets (nothing rendered is committed; the same seed makes the same set):
  gb    simplified lines: prose of the zh_CN manual pages of manpages-zh and
        the sayings and poems of fortunes-zh (read as
        bench/segmentation/make_texts.py reads them);
  big5  traditional lines: prose of the zh_TW manual pages of manpages-zh
        (traditional text as written, not converted).
Lines keep only characters the set's classes hold (GB 2312 or Big5 hanzi of
both levels, the set's full-width symbols, Latin letters, digits and the
half-width symbols; a full-width form counts when its NFKC form is held),
12 to 16 of them, a third or more hanzi. Vertical lines are cut from other
prose lines and carry numerals (dates, chapters, counts in hanzi or
digits), brackets (「」, 《》 or 『』) or quotation marks. The phrase files the
reader uses come from jieba's word list, not from these texts.

Rendering and variants are those of kanjirec_eval_lines.py (clean,
degraded, pen-delivered; vertical columns turned counter-clockwise or
clockwise, each with an upright copy for other readers), in faces the
template files were not trained on: Noto Serif CJK SC or TC and WenQuanYi
Micro Hei, alternately.

Writes into --out: a folder a set (gb, big5), each as kanjirec_eval_lines.py
writes its --out (manifest.tsv and one folder a direction and variant).

usage: hanzirec_eval_lines.py --bin BUILD_DIR --out DIR [--lines 300]
           [--seed 91] [--sets gb,big5] [--variants clean,degraded,pen]
           [--jobs 3]
"""

import argparse
import os
import random
import re
import sys
import unicodedata

import kanjirec_eval_lines as evaluation

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "segmentation"))
import make_texts  # noqa: E402  (the Chinese texts' reader of the segmentation benchmarks)

SERIF = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"
MICROHEI = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
FORTUNES = "/usr/share/games/fortunes"
SETS = {
    "gb": {"faces": [("serif-sc", SERIF, 2), ("microhei", MICROHEI, 0)], "man": "/usr/share/man/zh_CN",
           "fortunes": ("chinese", "tang300", "song100"), "codec": "gb2312"},
    "big5": {"faces": [("serif-tc", SERIF, 3), ("microhei", MICROHEI, 0)], "man": "/usr/share/man/zh_TW",
             "fortunes": (), "codec": "big5"},
}
HAN = re.compile(r"[\u4e00-\u9fff]")
HALF = set("`~!@#$%^&*()-_=+[{]};:'\"<,>.?/\\|")
# The full-width symbols of each set's classes, as the set writes them.
GB_FULL = ("、。…‘’“”″｀＇【】〖〗《》〈〉「」『』×÷±≤≥≠※§①②③④⑤⑥⑦⑧⑨⑩⑴⑵⑶⑷⑸⑹⑺⑻⑼⑽㈠㈡㈢㈣㈤㈥㈦㈧㈨㈩"
           "ⅠⅡⅢⅣⅤⅥⅦⅧⅨⅩ○●△▲◎☆★◇◆□■⌒")
BIG5_FULL_BYTES = ([0xA142, 0xA143, 0xA14B] + list(range(0xA1A5, 0xA1AD)) + [0xA15F, 0xA160] +
                   list(range(0xA167, 0xA17D)) + [0xA1D1, 0xA1D2, 0xA1D3, 0xA1D8, 0xA1D9, 0xA1DA, 0xA1AF, 0xA1B0,
                                                  0xA1B1, 0xA1C0] + list(range(0xA2B9, 0xA2C3)) +
                   list(range(0xA1B3, 0xA1C0)))
NUMERALS = "一二三四五六七八九十"
BRACKETS = ("「」", "《》", "『』", "“”")


def big5_full():
    out = set()
    for code in BIG5_FULL_BYTES:
        try:
            out.add(bytes([code >> 8, code & 0xFF]).decode("big5"))
        except UnicodeDecodeError:
            pass
    return out


FULL = {"gb": set(GB_FULL), "big5": big5_full()}


def hanzi_held(ch, name):
    """Whether ch is a hanzi of either level of the set."""
    try:
        b = ch.encode(SETS[name]["codec"])
    except UnicodeEncodeError:
        return False
    if len(b) != 2:
        return False
    code = b[0] << 8 | b[1]
    if name == "gb":
        return 0xB0A1 <= code <= 0xF7FE and not 0xD7FA <= code <= 0xD7FE
    return 0xA440 <= code <= 0xC67E or 0xC940 <= code <= 0xF9D5


def char_held(ch, name):
    if ch == " " or (ch.isascii() and (ch.isalnum() or ch in HALF)):
        return True
    return ch in FULL[name] or hanzi_held(ch, name)


def keeper(name):
    def keep(text):
        return all(char_held(ch, name) or all(char_held(c, name) for c in unicodedata.normalize("NFKC", ch))
                   for ch in text)
    return keep


def prose(name):
    lines = []
    for kind in SETS[name]["fortunes"]:
        path = os.path.join(FORTUNES, kind)
        if not os.path.exists(path):
            sys.exit("%s: %s: not installed (fortunes-zh, deps/segmentation.txt)" % (sys.argv[0], path))
        lines += list(make_texts.fortune_lines(path))
    return lines


def numeral(rng, name):
    kind = rng.randrange(4)
    if kind == 0:
        return "".join(rng.choice(NUMERALS[:9]) for _ in range(2)) + "年"
    if kind == 1:
        return "第%s章" % rng.choice(["一", "二", "三", "五", "八", "十", "十二", "二十"])
    if kind == 2:
        return "%d月%d日" % (rng.randint(1, 12), rng.randint(1, 28))
    return "%s%s" % (rng.choice(NUMERALS), "個" if name == "big5" else "个")


def vertical_texts(count, rng, name, pool):
    """Lines of 12 to 16 characters: a cut of prose with a numeral, and a
    bracketed or quoted part."""
    keep = keeper(name)
    lines, seen = [], set()
    for text in pool:
        words = "".join(ch for ch in text if HAN.match(ch))
        if len(words) < 10:
            continue
        cut_len = rng.randint(6, 9)
        start = rng.randint(0, len(words) - cut_len)
        body = words[start:start + cut_len]
        split = rng.randint(1, len(body) - 1)
        opener, closer = rng.choice(BRACKETS)
        line = body[:split] + opener + body[split:] + closer + numeral(rng, name)
        if 12 <= len(line) <= 16 and keep(line) and line not in seen:
            seen.add(line)
            lines.append(line)
        if len(lines) == count:
            break
    return lines


def texts_of(name, count, rng):
    keep = keeper(name)
    extra = prose(name)
    horizontal = evaluation.horizontal_texts(count, rng, folder=SETS[name]["man"], pattern=HAN, keep=keep,
                                             extra=extra)
    # The vertical lines' prose: other lines of the same sources, seeded.
    pool = []
    for text in extra + evaluation.horizontal_texts(count * 4, random.Random(rng.random()), folder=SETS[name]["man"],
                                                    pattern=HAN, keep=keep):
        if text not in horizontal:
            pool.append(text)
    rng.shuffle(pool)
    return {"horizontal": horizontal, "vertical": vertical_texts(count, rng, name, pool)}


def make_sets(tools, out, count, seed, sets, variants, jobs):
    """Renders every set; returns {set: manifest rows}."""
    made = {}
    for k, name in enumerate(sets):
        rng = random.Random(seed * 31 + k)
        texts = texts_of(name, count, rng)
        made[name] = evaluation.make_set(tools, os.path.join(out, name), count, seed + k, variants, jobs,
                                         texts=texts, faces=SETS[name]["faces"])
    return made


def parse_sets(text):
    sets = [s for s in text.split(",") if s]
    bad = [s for s in sets if s not in SETS]
    if bad or not sets:
        sys.exit("%s: --sets: %s (choose from gb, big5)" % (sys.argv[0], ",".join(bad) or "none"))
    return sets


def find_tools(build, sets):
    faces = [f for name in sets for f in SETS[name]["faces"]]
    return evaluation.find_tools(build, faces)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--bin", required=True, help="the build folder holding tvo-linerender, tvo-penstream, tvo-penreplay")
    p.add_argument("--out", required=True, help="the folder the sets go to")
    p.add_argument("--lines", type=int, default=300, help="lines of each set, horizontal and vertical (default 300)")
    p.add_argument("--seed", type=int, default=91, help="the seed of the texts, faces, sizes and degradations "
                   "(default 91)")
    p.add_argument("--sets", default="gb,big5", help="which of gb, big5 (default both)")
    p.add_argument("--variants", default=",".join(evaluation.VARIANTS), help="which of clean, degraded, pen "
                   "(default all)")
    p.add_argument("--jobs", type=int, default=3, help="renderings at once (default 3)")
    a = p.parse_args()
    sets = parse_sets(a.sets)
    made = make_sets(find_tools(a.bin, sets), a.out, a.lines, a.seed, sets, evaluation.parse_variants(a.variants),
                     a.jobs)
    for name, rows in made.items():
        print("%s: %d images in %s (manifest.tsv)" % (name, sum(1 for r in rows if r[6]), os.path.join(a.out, name)))


if __name__ == "__main__":
    main()
