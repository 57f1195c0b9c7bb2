#!/usr/bin/env python3
"""The Greek recognizer beside Tesseract on the same rendered lines.

Makes a seeded set of text lines (Greek dictionary words mixed with Latin
words, numbers, punctuation and e-mail addresses; a fifth of the word tokens
are not dictionary words), renders each in Liberation Serif regular and bold
at 32 and 48 pixels, clean, degraded (rotation of 1-3 degrees either way,
blur, then 0.4 % salt and 0.4 % pepper on the 1-bit image) and touching and
broken (tracking of minus a sixteenth of the size so that neighbouring glyphs
touch, and a one-pixel gap cut through a quarter of the glyphs), and has both
recognizers read every variant in one run: our batch host (one process per
variant) and `tesseract LIST stdout --psm 7 -l LANGS` with OMP_THREAD_LIMIT=1,
once for each language set of --tesseract-langs: `ell` alone cannot read the
lines' Latin words and addresses (it turns them into Greek look-alikes), so
`ell+eng` is the fair reading of these mixed lines and both are shown.

Reports per variant: character error rate (sum of edit distances over the
sum of ground-truth lengths, NFC, white-space runs collapsed; ours strict,
Tesseract's output after NFKC, since it writes U+00B5 for mu), lines per
second per core (lines over the reader's processor time, user and system,
so that other work on a shared machine does not enter the ratio; wall-clock
lines per second beside it), and our errors by kind (case, accent, look-alike, other substitution,
split, merge, space). With --baseline-library an older build of the library is read
by the same host in the same run.

usage: alpharec_tesseract_compare.py --linerender BIN --host BIN --library SO
           [--baseline-library SO] [--lines 200] [--seed 27] [--work DIR]
           [--tesseract-langs ell,ell+eng]
"""

import argparse
import os
import random
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unicodedata

from heldout_fonts import require_held_out

FONTS = {
    "regular": "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "bold": "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf",
}
SIZES = (32, 48)
GREEK_WORDS = "/usr/share/hunspell/el_GR.dic"
LATIN_WORDS = "/usr/share/dict/american-english"
GREEK_LETTERS = "αβγδεζηθικλμνξοπρστυφχψω"
PUNCTUATION = [",", ".", "!", ";", ":", "?"]

# Characters that look alike across Latin, Greek and digits.
LOOK_ALIKE_GROUPS = [
    "aα", "cC", "eθε", "kKκΚ", "lI1'|Ιι", "nΠπη", "oO0Οο", "pPΡρ", "rΓ", "sS", "uUυμ",
    "vVν", "wW", "xXΧχ", "zZΖ", "AΑ", "BΒ", "EΕ", "HΗ", "MΜ", "NΝ", "TΤτ", "YΥγ",
    "^Λ", "-_", "Φφ", "Ψψ", "Ϊϊ",
]
LOOK_ALIKE = {}
for group in LOOK_ALIKE_GROUPS:
    for ch in group:
        LOOK_ALIKE.setdefault(ch, set()).update(group)


def load_words():
    greek = []
    with open(GREEK_WORDS, encoding="iso-8859-7", errors="replace") as f:
        for i, line in enumerate(f):
            word = line.strip().split("/")[0]
            if i == 0 and word.isdigit():
                continue
            if 2 <= len(word) <= 12 and all(unicodedata.category(c).startswith("L") for c in word):
                greek.append(word)
    latin = []
    with open(LATIN_WORDS, encoding="utf-8", errors="replace") as f:
        for line in f:
            word = line.strip()
            if 2 <= len(word) <= 10 and word.isascii() and word.isalpha():
                latin.append(word)
    return greek, latin


def make_lines(count, seed):
    rng = random.Random(seed)
    greek, latin = load_words()

    def token():
        r = rng.random()
        if r < 0.20:  # not in the dictionary
            return "".join(rng.choice(GREEK_LETTERS) for _ in range(rng.randint(3, 8)))
        if r < 0.62:
            return rng.choice(greek)
        if r < 0.80:
            return rng.choice(latin)
        if r < 0.92:
            return rng.choice([str(rng.randint(0, 9999)), "%d,%02d" % (rng.randint(1, 999), rng.randint(0, 99)),
                               str(rng.randint(1900, 2030))])
        user = rng.choice(latin).lower()
        host = rng.choice(latin).lower()
        return "%s@%s.%s" % (user, host, rng.choice(["com", "gr", "org", "net"]))

    lines = []
    while len(lines) < count:
        target = rng.randint(34, 52)
        words = []
        while len(" ".join(words)) < target:
            t = token()
            if rng.random() < 0.15 and "@" not in t:
                t += rng.choice(PUNCTUATION)
            words.append(t)
        text = " ".join(words)
        if 34 <= len(text) <= 52:
            lines.append(text)
    return lines


def read_bmp_1bit(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    return data, offset, width, height


def salt_and_pepper(path, rate, rng):
    """Sets rate of the pixels (drawn without repeats) to paper and as many
    to ink, on a 1-bit BMP whose palette entry 0 is ink."""
    data, offset, width, height = read_bmp_1bit(path)
    stride = (width + 31) // 32 * 4
    count = round(rate * width * height)
    picked = rng.sample(range(width * height), 2 * count)
    for k, p in enumerate(picked):
        y, x = divmod(p, width)
        byte, bit = offset + y * stride + x // 8, 0x80 >> (x % 8)
        if k < count:
            data[byte] |= bit  # salt: paper
        else:
            data[byte] &= ~bit & 0xFF  # pepper: ink
    with open(path, "wb") as f:
        f.write(data)


def render(linerender, lines, work, seed):
    """Renders every variant; returns {variant: [paths]}."""
    rng = random.Random(seed + 1)
    variants = {}
    for font_name, font in FONTS.items():
        for size in SIZES:
            for kind in ("clean", "degraded", "touching"):
                degraded = kind == "degraded"
                name = "%s-%d-%s" % (font_name, size, kind)
                folder = os.path.join(work, name)
                os.makedirs(folder, exist_ok=True)
                paths = []
                for i, text in enumerate(lines):
                    path = os.path.join(folder, "%04d.bmp" % i)
                    args = [linerender, "--font", font, "--size", str(size), "--margin", "8", "--out", path,
                            "--boxes", os.devnull]
                    if degraded:
                        angle = rng.uniform(1.0, 3.0) * rng.choice([-1, 1])
                        args += ["--rotate", "%.2f" % angle, "--blur", "0.7", "--seed", str(seed + i)]
                    elif kind == "touching":
                        args += ["--tracking", str(-(size // 16)), "--break-rate", "0.25", "--break-width", "1",
                                 "--seed", str(seed + i)]
                    subprocess.run(args + [text], check=True)
                    if degraded:
                        salt_and_pepper(path, 0.004, rng)
                    paths.append(path)
                variants[name] = paths
    return variants


def collapse(text):
    return " ".join(text.split())


def align(a, b):
    """Edit distance and the operations turning a into b."""
    n, m = len(a), len(b)
    d = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        d[i][0] = i
    for j in range(m + 1):
        d[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1]))
    ops = []
    i, j = n, m
    while i > 0 or j > 0:
        if i > 0 and j > 0 and d[i][j] == d[i - 1][j - 1] + (a[i - 1] != b[j - 1]):
            if a[i - 1] != b[j - 1]:
                ops.append(("sub", a[i - 1], b[j - 1]))
            i, j = i - 1, j - 1
        elif i > 0 and d[i][j] == d[i - 1][j] + 1:
            ops.append(("del", a[i - 1], None))
            i -= 1
        else:
            ops.append(("ins", None, b[j - 1]))
            j -= 1
    return d[n][m], ops


def kind_of(op):
    what, truth, read = op
    if what == "sub":
        if truth.lower() == read.lower():
            return "case"
        if unicodedata.normalize("NFD", truth)[0].lower() == unicodedata.normalize("NFD", read)[0].lower():
            return "accent"
        if read in LOOK_ALIKE.get(truth, ()):
            return "look-alike"
        return "other"
    ch = truth if what == "del" else read
    if ch == " ":
        return "space"
    return "merge" if what == "del" else "split"


def score(truths, reads, nfkc):
    errors, length, kinds = 0, 0, {}
    for truth, read in zip(truths, reads):
        t = collapse(unicodedata.normalize("NFC", truth))
        r = collapse(unicodedata.normalize("NFKC" if nfkc else "NFC", read))
        dist, ops = align(t, r)
        errors += dist
        length += len(t)
        for op in ops:
            k = kind_of(op)
            kinds[k] = kinds.get(k, 0) + 1
    return errors, length, kinds


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_host(host, library, paths, work, tag):
    listing = os.path.join(work, tag + ".list")
    with open(listing, "w") as f:
        f.write("\n".join(paths) + "\n")
    start, cpu = time.perf_counter(), children_cpu()
    out = subprocess.run([host, library, "--batch", listing], check=False, capture_output=True)
    elapsed, cpu = time.perf_counter() - start, children_cpu() - cpu
    lines = out.stdout.decode("utf-8", errors="replace").split("\n")[: len(paths)]
    lines += [""] * (len(paths) - len(lines))
    return lines, elapsed, cpu


def run_tesseract(paths, work, tag, langs):
    listing = os.path.join(work, tag + ".tlist")
    with open(listing, "w") as f:
        f.write("\n".join(paths) + "\n")
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    start, cpu = time.perf_counter(), children_cpu()
    out = subprocess.run(["tesseract", listing, "stdout", "--psm", "7", "-l", langs], check=False,
                         capture_output=True, env=env)
    elapsed, cpu = time.perf_counter() - start, children_cpu() - cpu
    pages = out.stdout.decode("utf-8", errors="replace").split("\f")[: len(paths)]
    pages += [""] * (len(paths) - len(pages))
    return [p.strip() for p in pages], elapsed, cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--linerender", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--baseline-library")
    parser.add_argument("--lines", type=int, default=200)
    parser.add_argument("--seed", type=int, default=27)
    parser.add_argument("--work")
    parser.add_argument("--no-tesseract", action="store_true")
    parser.add_argument("--tesseract-langs", default="ell,ell+eng",
                        help="comma-separated language sets, each read and scored on its own")
    args = parser.parse_args()
    require_held_out(FONTS.values())
    tesseract_langs = [] if args.no_tesseract else [l for l in args.tesseract_langs.split(",") if l]

    work = args.work or tempfile.mkdtemp(prefix="alpharec_compare_")
    os.makedirs(work, exist_ok=True)
    lines = make_lines(args.lines, args.seed)
    with open(os.path.join(work, "truth.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    variants = render(args.linerender, lines, work, args.seed)

    readers = [("ours", args.library)]
    if args.baseline_library:
        readers.append(("ours-before", args.baseline_library))
    header = "%-22s" % "variant"
    for name, _ in readers:
        header += " %12s %10s %8s" % (name + " CER", "/s/core", "wall/s")
    for langs in tesseract_langs:
        header += " %18s %8s %8s %8s" % ("tess " + langs + " CER", "/s/core", "wall/s", "speed x")
    print(header)
    total_kinds = {}
    for variant, paths in variants.items():
        row = "%-22s" % variant
        ours_rate = None
        for name, library in readers:
            reads, elapsed, cpu = run_host(args.host, library, paths, work, variant + "-" + name)
            errors, length, kinds = score(lines, reads, False)
            rate = len(paths) / max(cpu, 1e-6)
            if name == "ours":
                ours_rate = rate
                for k, v in kinds.items():
                    total_kinds.setdefault(variant, {})[k] = v
                with open(os.path.join(work, variant + "-ours.txt"), "w") as f:
                    f.write("\n".join(reads) + "\n")
            row += " %11.2f%% %10.0f %8.0f" % (100.0 * errors / length, rate, len(paths) / elapsed)
        for langs in tesseract_langs:
            reads, elapsed, cpu = run_tesseract(paths, work, variant, langs)
            errors, length, _ = score(lines, reads, True)
            rate = len(paths) / max(cpu, 1e-6)
            row += " %17.2f%% %8.1f %8.1f %8.1f" % (100.0 * errors / length, rate, len(paths) / elapsed,
                                                   ours_rate / rate)
            with open(os.path.join(work, variant + "-tesseract-" + langs + ".txt"), "w") as f:
                f.write("\n".join(reads) + "\n")
        print(row, flush=True)
    print("\nour errors by kind:")
    for variant, kinds in total_kinds.items():
        print("  %-22s %s" % (variant, ", ".join("%s %d" % kv for kv in sorted(kinds.items()))))
    if args.work:
        print("\nimages and readings kept in %s" % work)
    else:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
