#!/usr/bin/env python3
"""The Japanese line reader's evaluation lines, made again from a seed.

Texts (nothing rendered is committed; the same seed makes the same set):
  horizontal  lines of 12 to 16 characters cut from the prose of the
              Japanese manual pages of manpages-ja (kanji, kana, Latin
              names, digits and punctuation; the phrase file the reader
              uses comes from mecab-ipadic, not from these pages);
  vertical    generated address and telephone lines: prefectures, cities,
              wards and towns, 番地 and 号 in kanji numerals, 〒 with
              digits, 電話 numbers in kanji numerals, brackets.
Each line is rendered by tvo-linerender in a face the template file was not
trained on (Noto Serif CJK JP or VL Gothic, alternately) at 32 to 48
pixels; vertical lines as a column turned counter-clockwise (orientation 1)
or clockwise (orientation 3), alternately. Variants:
  clean;
  degraded  turned up to 2 degrees either way, with one or two of: blur
            and threshold, noise, thinning (40 pixels and up) or
            thickening by a pixel,
            strokes broken;
  pen       a pen pass (tvo-penstream, skew, jitter, speed wave and
            noise) delivered by tvo-penreplay --image; vertical columns are
            rendered turned and passed over with tvo-penstream --page; a
            pass that delivers no image is listed without one.
Each image also gets an upright copy for readers of vertical text (the
turned column turned back).

Writes into --out: one folder a set and variant (horizontal-clean, ...,
vertical-pen) of BMPs and a manifest.tsv of rows: set, variant, index,
orientation, face, size, image (empty when the pass delivered none),
upright image, text.

usage: kanjirec_eval_lines.py --bin BUILD_DIR --out DIR [--lines 300]
           [--seed 83] [--variants clean,degraded,pen] [--jobs 3]
"""

import argparse
import concurrent.futures
import glob
import gzip
import os
import random
import re
import struct
import subprocess
import sys

FACES = [("serif", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 0),
         ("gothic", "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf", 0)]
SIZES = (32, 48)
VARIANTS = ("clean", "degraded", "pen")
MANPAGES = "/usr/share/man/ja"
PEN_SIZE = 40
PEN_PASS = ["--skew", "1.5", "--jitter", "0.6", "--speed-wave", "0.2", "--noise", "0.06"]

KANJI_DIGITS = "〇一二三四五六七八九"
PREFECTURES = ["東京都", "大阪府", "京都府", "北海道", "神奈川県", "埼玉県", "千葉県", "愛知県", "兵庫県", "福岡県",
               "静岡県", "広島県", "宮城県", "長野県", "新潟県", "岡山県", "熊本県", "奈良県"]
CITIES = ["横浜市", "札幌市", "名古屋市", "神戸市", "仙台市", "川崎市", "千葉市", "静岡市", "松本市", "岡山市",
          "熊本市", "奈良市", "八王子市", "府中市", "宇治市"]
WARDS = ["千代田区", "中央区", "港区", "新宿区", "北区", "西区", "南区", "東区", "青葉区", "中区", "緑区"]
TOWNS = ["本町", "一番町", "元町", "大手町", "栄町", "新町", "寿町", "桜木町", "旭町", "若葉台", "中野", "山下"]
# Japanese prose: kanji, hiragana, katakana and the long mark.
JAPANESE = re.compile(r"[\u3041-\u3096\u30a1-\u30fa\u30fc\u4e00-\u9fff]")


def numerals(rng, n):
    return "".join(rng.choice(KANJI_DIGITS) for _ in range(n))


def kanji_number(n):
    """1 to 99 the way an address writes it: 十, 二十三."""
    tens, ones = divmod(n, 10)
    text = ("" if tens == 0 else ("十" if tens == 1 else KANJI_DIGITS[tens] + "十"))
    return text + (KANJI_DIGITS[ones] if ones else "")


def address_line(rng):
    kind = rng.randrange(5)
    place = rng.choice(PREFECTURES) + (rng.choice(WARDS) if rng.random() < 0.4 else rng.choice(CITIES))
    if kind == 0:
        return place + rng.choice(TOWNS) + kanji_number(rng.randint(1, 9)) + "番" + kanji_number(rng.randint(1, 30)) + "号"
    if kind == 1:
        return "〒%03d-%04d" % (rng.randrange(1000), rng.randrange(10000)) + place
    if kind == 2:
        return "電話（%s）%s－%s" % (numerals(rng, 2), numerals(rng, 4), numerals(rng, 4))
    if kind == 3:
        return place + rng.choice(TOWNS) + "%s丁目%s番地" % (kanji_number(rng.randint(1, 9)),
                                                          kanji_number(rng.randint(1, 40)))
    return "「%s」%s%s番" % (rng.choice(TOWNS), rng.choice(WARDS), kanji_number(rng.randint(1, 99)))


def vertical_texts(count, rng):
    lines = []
    while len(lines) < count:
        text = address_line(rng)
        if 12 <= len(text) <= 16:
            lines.append(text)
    return lines


def roff_text(line):
    """The words of a roff source line: requests dropped, escapes removed."""
    if line.startswith((".", "'")):
        return ""
    line = re.sub(r"\\f(\[[^\]]*\]|\(..|.)", "", line)
    line = re.sub(r"\\\*(\[[^\]]*\]|\(..|.)", "", line)
    line = re.sub(r"\\\((..)", "", line)
    line = line.replace("\\-", "-").replace("\\&", "").replace("\\e", "\\").replace("\\ ", " ")
    line = re.sub(r"\\[/,%|^]", "", line)
    return " ".join(line.split())


def printable(text):
    """Characters the reader's code page holds (JIS X 0208 and printable
    ASCII without the backslash and tilde, which it reads as yen and
    overline)."""
    for ch in text:
        if ch in "\\~" or (ord(ch) < 0x80 and not ch.isprintable()):
            return False
        try:
            ch.encode("shift_jis")
        except UnicodeEncodeError:
            return False
        if "\uff61" <= ch <= "\uff9f":  # half-width katakana
            return False
    return True


def horizontal_texts(count, rng, folder=MANPAGES, pattern=JAPANESE, keep=printable, extra=()):
    """12 to 16 characters from the prose lines of the manual pages (and
    the extra lines), each cut at a seeded place; a third of the characters
    or more match pattern (Japanese), every one passes keep."""
    candidates = [t for t in extra if len(t) >= 12 and len(pattern.findall(t)) * 3 >= len(t) and keep(t)]
    for path in sorted(glob.glob(os.path.join(folder, "man*", "*"))):
        opener = gzip.open if path.endswith(".gz") else open
        try:
            with opener(path, "rt", encoding="utf-8") as f:
                source = f.read()
        except (OSError, UnicodeDecodeError):
            continue
        for line in source.split("\n"):
            text = roff_text(line)
            if len(text) >= 12 and len(pattern.findall(text)) * 3 >= len(text) and keep(text):
                candidates.append(text)
    if not candidates:
        sys.exit("%s: no lines from the manual pages in %s (install manpages-ja or manpages-zh, deps/bench.txt)" %
                 (sys.argv[0], folder))
    rng.shuffle(candidates)
    lines, seen = [], set()
    for text in candidates:
        length = rng.randint(12, 16)
        start = rng.randint(0, max(0, len(text) - length))
        cut = text[start:start + length].strip()
        if len(cut) >= 12 and len(pattern.findall(cut)) * 3 >= len(cut) and cut not in seen:
            seen.add(cut)
            lines.append(cut)
        if len(lines) == count:
            break
    return lines


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width + 31) // 32 * 4
    rows = []
    for y in range(abs(height)):
        row = data[offset + y * stride: offset + (y + 1) * stride]
        rows.append([(row[x // 8] >> (7 - x % 8)) & 1 for x in range(width)])
    if height < 0:
        rows.reverse()
    return data[54:offset], rows  # palette, rows bottom first


def write_bmp(path, palette, rows):
    height, width = len(rows), len(rows[0])
    stride = (width + 31) // 32 * 4
    body = bytearray()
    for row in rows:
        packed = bytearray(stride)
        for x, bit in enumerate(row):
            if bit:
                packed[x // 8] |= 0x80 >> (x % 8)
        body += packed
    offset = 54 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(body), 15748, 15748, 2, 0)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(header + info + palette + body)
    os.replace(tmp, path)


def upright(source, target, orientation):
    """The column of a turned vertical line stood up again: orientation 1
    (turned counter-clockwise) turns clockwise, 3 counter-clockwise."""
    palette, rows = read_bmp(source)
    height, width = len(rows), len(rows[0])
    # rows[y][x], y counted from the bottom. Turning clockwise takes the
    # image's left column to the top row.
    if orientation == 1:
        out = [[rows[y][width - 1 - x2] for y in range(height)] for x2 in range(width)]
    else:
        out = [[rows[height - 1 - y][x2] for y in range(height)] for x2 in range(width)]
    write_bmp(target, palette, out)


def degradation(rng, size):
    args = ["--rotate", "%.1f" % rng.uniform(-2.0, 2.0)]
    kinds = rng.sample(["blur", "noise", "erode", "breaks"], rng.randint(1, 2))
    if "blur" in kinds:
        args += ["--blur", "%.2f" % rng.uniform(0.6, 1.0), "--threshold", "%.2f" % rng.uniform(0.45, 0.6)]
    if "noise" in kinds:
        args += ["--noise", "%.2f" % rng.uniform(0.05, 0.12)]
    if "erode" in kinds:
        # Thinning a serif face below 40 pixels leaves hairlines only.
        args += ["--erode", rng.choice(["1", "-1"]) if size >= 40 else "-1"]
    if "breaks" in kinds:
        args += ["--break-rate", "0.3", "--break-width", "1"]
    return args


def make_one(job):
    (tools, folder, kind, variant, index, text, orientation, face, size, seed) = job
    rng = random.Random(seed)
    font, face_index = face[1], face[2]
    turn = ["--vertical", "--turn", "ccw" if orientation == 1 else "cw"] if orientation else []
    image = os.path.join(folder, "%04d.bmp" % index)
    render = [tools["linerender"], "--font", font, "--face", str(face_index), "--margin", "8",
              "--seed", str(seed)]
    if variant == "pen":
        base = os.path.join(folder, "pass%04d" % index)
        stream = [tools["penstream"], "--seed", str(seed), "--out", base + ".stream"] + PEN_PASS
        if orientation:
            page = base + "-page.bmp"
            subprocess.run(render + ["--size", str(PEN_SIZE), "--out", page] + turn + ["--", text], check=True,
                           stdout=subprocess.DEVNULL)
            stream += ["--page", page]
        else:
            stream += ["--font", font, "--face", str(face_index), "--size", str(PEN_SIZE), "--text", text]
        made = subprocess.run(stream, capture_output=True)
        if made.returncode == 0:
            subprocess.run([tools["penreplay"], "--quiet", "--image", base, base + ".stream"], capture_output=True)
        for leftover in (base + ".stream", base + "-page.bmp"):
            if os.path.exists(leftover):
                os.remove(leftover)
        if not os.path.exists(base + "-0.bmp"):
            return (index, "", "", PEN_SIZE)
        os.replace(base + "-0.bmp", image)
        for extra in glob.glob(base + "-*.bmp"):
            os.remove(extra)
        size = PEN_SIZE
    else:
        args = render + ["--size", str(size), "--out", image] + turn
        if variant == "degraded":
            args += degradation(rng, size)
        subprocess.run(args + ["--", text], check=True, stdout=subprocess.DEVNULL)
    peer = image
    if orientation:
        peer = os.path.join(folder, "%04d-upright.bmp" % index)
        upright(image, peer, orientation)
    return (index, image, peer, size)


def make_set(tools, out, count, seed, variants, jobs, texts=None, faces=FACES, sizes=SIZES):
    """Renders the set (the Japanese texts unless texts gives the
    horizontal and vertical lines, in the faces given); returns the manifest
    rows."""
    rng = random.Random(seed)
    if texts is None:
        texts = {"horizontal": horizontal_texts(count, rng), "vertical": vertical_texts(count, rng)}
    work = []
    for kind in ("horizontal", "vertical"):
        for i, text in enumerate(texts[kind]):
            orientation = 0 if kind == "horizontal" else (1 if i % 2 == 0 else 3)
            face = faces[i % len(faces)]
            size = rng.randint(*sizes)
            for variant in variants:
                folder = os.path.join(out, "%s-%s" % (kind, variant))
                os.makedirs(folder, exist_ok=True)
                work.append((tools, folder, kind, variant, i, text, orientation, face, size,
                             seed * 100003 + i * 7 + VARIANTS.index(variant) + (50000 if orientation else 0)))
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        made = list(pool.map(make_one, work))
    rows = []
    for job, (index, image, peer, size) in zip(work, made):
        (_, _, kind, variant, _, text, orientation, face, _, _) = job
        rows.append((kind, variant, index, orientation, face[0], size, image, peer, text))
    manifest = os.path.join(out, "manifest.tsv")
    with open(manifest + ".tmp", "w", encoding="utf-8") as f:
        for row in rows:
            f.write("\t".join(str(v) for v in row) + "\n")
    os.replace(manifest + ".tmp", manifest)
    return rows


def find_tools(build, faces=FACES):
    tools = {"linerender": os.path.join(build, "tools/linerender/tvo-linerender"),
             "penstream": os.path.join(build, "tools/penstream/tvo-penstream"),
             "penreplay": os.path.join(build, "tools/penreplay/tvo-penreplay")}
    for name, path in tools.items():
        if not os.access(path, os.X_OK):
            sys.exit("%s: %s: not found (build the %s target)" % (sys.argv[0], path, name))
    for _, font, _ in faces:
        if not os.path.exists(font):
            sys.exit("%s: %s: not installed (deps/scanner-fixtures.txt)" % (sys.argv[0], font))
    return tools


def parse_variants(text):
    variants = [v for v in text.split(",") if v]
    bad = [v for v in variants if v not in VARIANTS]
    if bad or not variants:
        sys.exit("%s: --variants: %s (choose from %s)" % (sys.argv[0], ",".join(bad) or "none", ",".join(VARIANTS)))
    return variants


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--bin", required=True, help="the build folder holding tvo-linerender, tvo-penstream, tvo-penreplay")
    p.add_argument("--out", required=True, help="the folder the images and manifest.tsv go to")
    p.add_argument("--lines", type=int, default=300, help="lines of each set, horizontal and vertical (default 300)")
    p.add_argument("--seed", type=int, default=83, help="the seed of the texts, faces, sizes and degradations "
                   "(default 83)")
    p.add_argument("--variants", default=",".join(VARIANTS), help="which of clean, degraded, pen (default all)")
    p.add_argument("--jobs", type=int, default=3, help="renderings at once (default 3)")
    a = p.parse_args()
    rows = make_set(find_tools(a.bin), a.out, a.lines, a.seed, parse_variants(a.variants), a.jobs)
    print("%d images in %s (manifest.tsv)" % (sum(1 for r in rows if r[6]), a.out))


if __name__ == "__main__":
    main()
