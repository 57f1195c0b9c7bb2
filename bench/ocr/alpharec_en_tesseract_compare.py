#!/usr/bin/env python3
"""The English recognizer beside Tesseract on the same rendered lines.

Makes a seeded set of English text lines (wamerican words, numbers,
punctuation, e-mail and web addresses; a fifth of the word tokens are not
dictionary words), renders each in Liberation Serif regular and bold at 32
and 48 pixels, clean, degraded (rotation of 1-3 degrees either way, blur,
then 0.4 % salt and 0.4 % pepper on the 1-bit image) and touching/broken
(letters pushed together and inked heavily, or strokes broken), and has both
recognizers read every variant in one run: our batch host with
libalpharec.so (one process per variant) and
`tesseract LIST stdout --psm 7 -l eng` with OMP_THREAD_LIMIT=1.

With --ocrline the whole pipeline reads the same images as a third reader:
`tvo-ocrline --batch LIST --text --lang en` (entry library, segmentation
dispatch, the English build, the corrections). Its lines per CPU second
leave out loading the libraries: the CPU time of a batch of the first image
alone is taken off the batch of all of them (what every line costs, the
word list that each line reloads included, stays in). With --penstream and
--penreplay, --passes pen passes (100) over the first lines in Liberation
Serif regular at 40 pixels go through tvo-penstream and
tvo-penreplay --image and are read as one more variant, "pen"; a pass that
delivers no image reads as empty text. Fonts listed as training fonts at
the head of ocr/alpharecEN/english_model*.cpp are refused.

Reports per variant: the strict character error rate of both (sum of edit
distances over the sum of ground-truth lengths, white-space runs collapsed;
case and the look-alikes o/O/0 and l/I/1 count as errors; Tesseract's
output after NFKC, which only turns its ligatures into letters), lines per
second of wall time and lines per CPU second (user and system time of the
reading process: the rate of one core, which a loaded machine leaves
comparable), the speed ratio per core, and our errors by kind. With --baseline-library a second build of
the library (for example one without the second template set) is read by
the same host in the same run.

With --running-text the lines are running English prose instead: the
fortunes package's prose files (the files of
tools/alpharec_dict/frequent_words.py), cut at "%" lines, white space
collapsed, ASCII only, the texts shuffled with the seed and wrapped into
lines of 34 to 52 characters. --variants picks variants by name part
(clean,degraded). --sans renders in DejaVu Sans and DejaVu Sans Bold
instead.

usage: alpharec_en_tesseract_compare.py --linerender BIN --host BIN --library SO
           [--baseline-library SO] [--lines 200] [--seed 30] [--work DIR]
           [--running-text [FOLDER]] [--variants clean,degraded] [--sans]
           [--ocrline BIN [--lib DIR]] [--penstream BIN --penreplay BIN [--passes 100]]
"""

import argparse
import glob
import os
import random
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import textwrap
import time
import unicodedata

from heldout_fonts import require_held_out

FONTS = {
    "regular": "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "bold": "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf",
}
# --sans: a face whose one is a plain bar, beside its bold.
SANS_FONTS = {
    "sans": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "sans-bold": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
}
SIZES = (32, 48)
LATIN_WORDS = "/usr/share/dict/american-english"
PUNCTUATION = [",", ".", "!", ";", ":", "?"]
LETTERS = "abcdefghijklmnopqrstuvwxyz"

# Characters that look alike in Latin print.
LOOK_ALIKE_GROUPS = ["cC", "lI1|", "oO0", "pP", "sS", "uU", "vV", "wW", "xX", "zZ", "-_", "'`", ",."]
LOOK_ALIKE = {}
for group in LOOK_ALIKE_GROUPS:
    for ch in group:
        LOOK_ALIKE.setdefault(ch, set()).update(group)


MODELS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ocr", "alpharecEN",
                      "english_model*.cpp")
PEN_FONT, PEN_SIZE = FONTS["regular"], 40


def training_fonts(pattern=MODELS):
    """The font files named on the "Training fonts:" line at the head of
    each English template set."""
    names = set()
    for path in sorted(glob.glob(pattern)):
        with open(path, encoding="utf-8") as f:
            for _ in range(10):
                line = f.readline()
                if line.startswith("// Training fonts:"):
                    names.update(line.split(":", 1)[1].split())
    return names


def refuse_training_fonts(fonts):
    trained = training_fonts()
    if not trained:
        sys.exit("%s: no training font list in %s" % (sys.argv[0], os.path.normpath(MODELS)))
    used = [f for f in fonts if os.path.basename(f) in trained]
    if used:
        sys.exit("%s: trained on: %s" % (sys.argv[0], ", ".join(used)))


def load_words():
    latin = []
    with open(LATIN_WORDS, encoding="utf-8", errors="replace") as f:
        for line in f:
            word = line.strip()
            if 2 <= len(word) <= 12 and word.isascii() and word.isalpha():
                latin.append(word)
    return latin


def make_lines(count, seed):
    rng = random.Random(seed)
    latin = load_words()

    def token():
        r = rng.random()
        if r < 0.20:  # not in the dictionary
            return "".join(rng.choice(LETTERS) for _ in range(rng.randint(3, 8)))
        if r < 0.78:
            return rng.choice(latin)
        if r < 0.90:
            return rng.choice([str(rng.randint(0, 9999)), "%d.%02d" % (rng.randint(1, 999), rng.randint(0, 99)),
                               str(rng.randint(1900, 2030))])
        user = rng.choice(latin).lower()
        host = rng.choice(latin).lower()
        if rng.random() < 0.5:
            return "%s@%s.%s" % (user, host, rng.choice(["com", "org", "net", "edu"]))
        return "www.%s.%s" % (host, rng.choice(["com", "org", "net"]))

    lines = []
    while len(lines) < count:
        target = rng.randint(34, 52)
        words = []
        while len(" ".join(words)) < target:
            t = token()
            if rng.random() < 0.15 and "@" not in t and "www" not in t:
                t += rng.choice(PUNCTUATION)
            words.append(t)
        text = " ".join(words)
        if 34 <= len(text) <= 52:
            lines.append(text)
    return lines


FORTUNES = "/usr/share/games/fortunes"
NOT_PROSE = {"art", "ascii-art", "chinese", "computers", "debian", "knghtbrd", "linux", "linuxcookie", "perl",
             "startrek", "translate-me"}


def running_lines(count, seed, folder):
    texts = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if "." in name or name in NOT_PROSE or os.path.islink(path) or not os.path.isfile(path):
            continue
        with open(path, encoding="latin-1") as f:
            for text in f.read().split("\n%\n"):
                text = " ".join(text.split())
                if text and all(" " <= ch <= "~" for ch in text):
                    texts.append(text)
    random.Random(seed).shuffle(texts)
    lines = []
    for text in texts:
        for line in textwrap.wrap(text, 52):
            if 34 <= len(line) <= 52:
                lines.append(line)
        if len(lines) >= count:
            break
    return lines[:count]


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


def render(linerender, lines, work, seed, wanted, fonts):
    """Renders every variant whose name holds a wanted part; returns {variant: [paths]}."""
    rng = random.Random(seed + 1)
    variants = {}
    for font_name, font in fonts.items():
        for size in SIZES:
            for variant in ("clean", "degraded", "touching", "broken"):
                degraded = variant == "degraded"
                name = "%s-%d-%s" % (font_name, size, variant)
                if wanted and variant not in wanted:
                    continue
                folder = os.path.join(work, name)
                os.makedirs(folder, exist_ok=True)
                paths = []
                for i, text in enumerate(lines):
                    path = os.path.join(folder, "%04d.bmp" % i)
                    args = [linerender, "--font", font, "--size", str(size), "--margin", "8", "--out", path,
                            "--boxes", os.devnull]
                    if variant == "touching":
                        args += ["--tracking", str(-(size // 32)), "--threshold", "0.42"]
                    if variant == "broken":
                        args += ["--break-rate", "0.04", "--break-width", "1", "--seed", str(seed + i)]
                    if degraded:
                        angle = rng.uniform(1.0, 3.0) * rng.choice([-1, 1])
                        args += ["--rotate", "%.2f" % angle, "--blur", "0.7", "--seed", str(seed + i)]
                    subprocess.run(args + ["--", text], check=True)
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
        t = collapse(truth)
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


def timed(args, env=None):
    """Runs a reader; returns its output, wall seconds and CPU seconds."""
    cpu, start = children_cpu(), time.perf_counter()
    out = subprocess.run(args, check=False, capture_output=True, env=env)
    return out, time.perf_counter() - start, max(children_cpu() - cpu, 1e-6)


def run_host(host, library, paths, work, tag):
    listing = os.path.join(work, tag + ".list")
    with open(listing, "w") as f:
        f.write("\n".join(paths) + "\n")
    out, elapsed, cpu = timed([host, library, "--batch", listing])
    lines = out.stdout.decode("utf-8", errors="replace").split("\n")[: len(paths)]
    lines += [""] * (len(paths) - len(lines))
    return lines, elapsed, cpu


def run_tesseract(paths, work, tag):
    listing = os.path.join(work, tag + ".tlist")
    with open(listing, "w") as f:
        f.write("\n".join(paths) + "\n")
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    out, elapsed, cpu = timed(["tesseract", listing, "stdout", "--psm", "7", "-l", "eng"], env)
    pages = out.stdout.decode("utf-8", errors="replace").split("\f")[: len(paths)]
    pages += [""] * (len(paths) - len(pages))
    return [p.strip() for p in pages], elapsed, cpu


def run_pipeline(ocrline, lib, paths, work, tag):
    """The whole pipeline over the images; the CPU time of loading is the
    time of a batch of the first image alone, taken off."""
    def batch(some, name):
        listing = os.path.join(work, name + ".olist")
        with open(listing, "w") as f:
            f.write("\n".join(some) + "\n")
        args = [ocrline, "--batch", listing, "--text", "--lang", "en"] + (["--lib", lib] if lib else [])
        return timed(args)

    out, elapsed, cpu = batch(paths, tag)
    _, one_elapsed, one_cpu = batch(paths[:1], tag + "-one")
    lines = out.stdout.decode("utf-8", errors="replace").split("\n")[: len(paths)]
    lines += [""] * (len(paths) - len(lines))
    reading_cpu = max(cpu - one_cpu, 1e-6)
    return lines, elapsed, reading_cpu * len(paths) / max(len(paths) - 1, 1)


def pen_passes(penstream, penreplay, lines, count, work, seed):
    """Pen passes over the first lines; the delivered images (None where
    none came) and their texts."""
    folder = os.path.join(work, "pen")
    os.makedirs(folder, exist_ok=True)
    images, texts = [], []
    for i, text in enumerate(lines[:count]):
        stem = os.path.join(folder, "pass%04d" % i)
        made = subprocess.run([penstream, "--font", PEN_FONT, "--size", str(PEN_SIZE), "--text", text,
                               "--seed", str(seed * 1000 + i), "--out", stem + ".stream"], capture_output=True)
        image = None
        if made.returncode == 0:
            subprocess.run([penreplay, "--quiet", "--image", stem, stem + ".stream"], capture_output=True)
            if os.path.exists(stem + "-0.bmp"):
                image = stem + "-0.bmp"
        images.append(image)
        texts.append(text)
    return images, texts


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--linerender", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--baseline-library")
    parser.add_argument("--lines", type=int, default=200)
    parser.add_argument("--seed", type=int, default=30)
    parser.add_argument("--work")
    parser.add_argument("--no-tesseract", action="store_true")
    parser.add_argument("--running-text", nargs="?", const=FORTUNES)
    parser.add_argument("--variants", default="")
    parser.add_argument("--sans", action="store_true", help="DejaVu Sans and its bold in place of Liberation Serif")
    parser.add_argument("--ocrline", help="tvo-ocrline: read every variant through the whole pipeline too")
    parser.add_argument("--lib", help="the library folder tvo-ocrline reads with (its default when not given)")
    parser.add_argument("--penstream")
    parser.add_argument("--penreplay")
    parser.add_argument("--passes", type=int, default=100)
    args = parser.parse_args()
    require_held_out(FONTS.values())
    refuse_training_fonts(list((SANS_FONTS if args.sans else FONTS).values()) + [PEN_FONT])

    work = args.work or tempfile.mkdtemp(prefix="alpharec_en_compare_")
    os.makedirs(work, exist_ok=True)
    if args.running_text:
        lines = running_lines(args.lines, args.seed, args.running_text)
    else:
        lines = make_lines(args.lines, args.seed)
    with open(os.path.join(work, "truth.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    wanted = [v for v in args.variants.split(",") if v]
    variants = render(args.linerender, lines, work, args.seed, wanted, SANS_FONTS if args.sans else FONTS)
    truths = {name: lines for name in variants}
    if args.penstream and args.penreplay:
        images, texts = pen_passes(args.penstream, args.penreplay, lines, args.passes, work, args.seed)
        delivered = [(image, text) for image, text in zip(images, texts) if image]
        print("pen: %d of %d passes delivered an image" % (len(delivered), len(images)))
        # A pass without an image reads as empty text: its truth counts in
        # full against every reader.
        variants["pen"] = [image for image, _ in delivered]
        truths["pen"] = [text for _, text in delivered]
        missing = [text for image, text in zip(images, texts) if not image]
    else:
        missing = []

    readers = [("ours", args.library)]
    if args.baseline_library:
        readers.append(("ours-before", args.baseline_library))
    header = "%-22s" % "variant"
    for name, _ in readers:
        header += " %12s %8s %8s" % (name + " CER", "lines/s", "/CPU s")
    if args.ocrline:
        header += " %13s %8s %8s %8s" % ("pipeline CER", "lines/s", "/CPU s", "- ours")
    if not args.no_tesseract:
        header += " %14s %8s %8s %10s" % ("tesseract CER", "lines/s", "/CPU s", "x per core")
    print(header)
    total_kinds = {}
    pipeline_kinds = {}

    def rate(truth, reads, nfkc):
        # Pen passes that delivered nothing count as read empty.
        extra = missing if variant == "pen" else []
        errors, length, kinds = score(truth + extra, reads + [""] * len(extra), nfkc)
        return 100.0 * errors / length, kinds

    for variant, paths in variants.items():
        truth = truths[variant]
        row = "%-22s" % variant
        ours_cpu_rate = ours_cer = None
        if not paths:
            print(row + " no images")
            continue
        for name, library in readers:
            reads, elapsed, cpu = run_host(args.host, library, paths, work, variant + "-" + name)
            cer, kinds = rate(truth, reads, False)
            if name == "ours":
                ours_cpu_rate, ours_cer = len(paths) / cpu, cer
                total_kinds[variant] = kinds
                with open(os.path.join(work, variant + "-ours.txt"), "w") as f:
                    f.write("\n".join(reads) + "\n")
            row += " %11.2f%% %8.0f %8.0f" % (cer, len(paths) / elapsed, len(paths) / cpu)
        pipeline_cpu_rate = None
        if args.ocrline:
            reads, elapsed, cpu = run_pipeline(args.ocrline, args.lib, paths, work, variant + "-pipeline")
            cer, kinds = rate(truth, reads, False)
            pipeline_kinds[variant] = kinds
            pipeline_cpu_rate = len(paths) / cpu
            row += " %12.2f%% %8.0f %8.0f %+7.2f" % (cer, len(paths) / elapsed, pipeline_cpu_rate, cer - ours_cer)
            with open(os.path.join(work, variant + "-pipeline.txt"), "w") as f:
                f.write("\n".join(reads) + "\n")
        if not args.no_tesseract:
            reads, elapsed, cpu = run_tesseract(paths, work, variant)
            cer, _ = rate(truth, reads, True)
            fastest = pipeline_cpu_rate if pipeline_cpu_rate else ours_cpu_rate
            row += " %13.2f%% %8.1f %8.1f %10.0f" % (cer, len(paths) / elapsed, len(paths) / cpu,
                                                     fastest * cpu / len(paths))
            with open(os.path.join(work, variant + "-tesseract.txt"), "w") as f:
                f.write("\n".join(reads) + "\n")
        print(row, flush=True)
    print("\nour errors by kind:")
    for variant, kinds in total_kinds.items():
        print("  %-22s %s" % (variant, ", ".join("%s %d" % kv for kv in sorted(kinds.items()))))
    if pipeline_kinds:
        print("\nthe pipeline's errors by kind:")
        for variant, kinds in pipeline_kinds.items():
            print("  %-22s %s" % (variant, ", ".join("%s %d" % kv for kv in sorted(kinds.items()))))
    if args.ocrline and not args.no_tesseract:
        print("\n(x per core: the pipeline's lines per CPU second over Tesseract's)")
    if args.work:
        print("\nimages and readings kept in %s" % work)
    else:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
