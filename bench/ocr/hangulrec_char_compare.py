#!/usr/bin/env python3
"""The Korean character recognizer beside Tesseract on the same characters.

Draws a seeded sample of characters of each range (Hangul syllables and
Hanja of KS X 1001, Latin letters, digits and symbols), renders each alone
with tvo-linerender in the faces no template was trained on (Noto Sans and
Serif CJK KR) at 32 and 48 pixels, clean, degraded (turned 1 degree, blurred,
thresholded high), thinned by a pixel and broken (a one-pixel gap through
every glyph), and has both read every image in one run: our host
(`tvo-cjkrec-host LIB --char IMAGE.bmp --hanja`, one process an image, Hanja
admitted) and
`tesseract IMAGE stdout -l kor --psm 10` with OMP_THREAD_LIMIT=1, one process
an image too.

Reports per range and variant: top-1 accuracy of both (Tesseract's output
after NFKC, white space dropped), our top-10, and characters per second per
core of both (images over the children's processor time, user and system,
process start included).

With --without-detail SO (libhangulrec_nodetail.so, the same library
without detail matching) every image is also read by that library in the
same run: its top-1 is printed beside ours, and the closing note counts the
Hangul readings confused with a look-alike that differs in the one
component detail matching compares (the pairs of its comparisons), with
and without it.

usage: hangulrec_char_compare.py --linerender BIN --host BIN --library SO
           [--without-detail SO] [--ranges Hangul,Hanja,...] [--per-range 30]
           [--seed 5] [--work DIR]
"""

import argparse
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hangul_components import decided_confusion  # noqa: E402

FACES = [("Noto Sans CJK KR", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 1),
         ("Noto Serif CJK KR", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 1)]
VARIANTS = [("clean", []), ("degraded", ["--rotate", "1", "--blur", "0.9", "--threshold", "0.55"]),
            ("thinned", ["--blur", "0.6", "--erode", "1"]), ("broken", ["--blur", "0.5", "--break-rate", "1"])]
SIZES = [32, 48]


def ks_characters():
    hangul, hanja = [], []
    for lead in range(0xB0, 0xFE):
        for trail in range(0xA1, 0xFF):
            try:
                c = bytes([lead, trail]).decode("cp949")
            except UnicodeDecodeError:
                continue
            (hangul if lead <= 0xC8 else hanja).append(c)
    other = [chr(c) for c in range(0x21, 0x7F)]
    return {"Hangul": hangul, "Hanja": hanja, "Latin/digits/symbols": other}


def cpu_children():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--linerender", required=True)
    p.add_argument("--host", required=True)
    p.add_argument("--library", required=True)
    p.add_argument("--without-detail", help="libhangulrec_nodetail.so, read beside --library")
    p.add_argument("--ranges", help="comma-separated ranges to read (default all)")
    p.add_argument("--per-range", type=int, default=30)
    p.add_argument("--seed", type=int, default=5)
    p.add_argument("--work")
    a = p.parse_args()
    if shutil.which("tesseract") is None:
        sys.exit("hangulrec_char_compare.py: tesseract is not installed (deps/bench.txt)")
    work = a.work or tempfile.mkdtemp(prefix="hangulrec_compare_")
    os.makedirs(work, exist_ok=True)
    rng = random.Random(a.seed)
    ranges = {name: rng.sample(chars, min(a.per_range, len(chars))) for name, chars in ks_characters().items()}
    if a.ranges:
        ranges = {name: chars for name, chars in ranges.items() if name in a.ranges.split(",")}
    confused_on = confused_off = 0

    def read(library, bmp):
        out = subprocess.run([a.host, library, "--char", bmp, "--hanja"], capture_output=True, text=True).stdout
        lines = [l for l in out.splitlines() if l[:1].isdigit() and ". " in l]
        return [l.split(". ", 1)[1].rsplit(" (", 1)[0] for l in lines]
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    rows = []
    ours_cpu = theirs_cpu = 0.0
    images = 0
    for range_name, chars in ranges.items():
        for vname, vargs in VARIANTS:
            for size in SIZES:
                n = ours1 = ours10 = theirs1 = off1 = 0
                for face_name, font, face in FACES:
                    for i, ch in enumerate(chars):
                        bmp = os.path.join(work, "c%d.bmp" % i)
                        subprocess.run([a.linerender, "--font", font, "--face", str(face), "--size", str(size),
                                        "--seed", str(a.seed + i)] + vargs + ["--out", bmp, "--boxes", os.devnull, ch],
                                       check=True, stdout=subprocess.DEVNULL)
                        n += 1
                        before = cpu_children()
                        codes = read(a.library, bmp)
                        ours_cpu += cpu_children() - before
                        ours1 += bool(codes) and codes[0] == ch
                        ours10 += ch in codes
                        confused_on += bool(codes) and decided_confusion(ch, codes[0])
                        if a.without_detail:
                            off = read(a.without_detail, bmp)
                            off1 += bool(off) and off[0] == ch
                            confused_off += bool(off) and decided_confusion(ch, off[0])
                        before = cpu_children()
                        t = subprocess.run(["tesseract", bmp, "stdout", "-l", "kor", "--psm", "10"], env=env,
                                           capture_output=True, text=True).stdout
                        theirs_cpu += cpu_children() - before
                        t = "".join(unicodedata.normalize("NFKC", t).split())
                        theirs1 += t == unicodedata.normalize("NFKC", ch)
                        images += 1
                rows.append((range_name, "%s %d" % (vname, size), n, ours1, ours10, theirs1, off1))
    print("%-22s %-12s %5s %8s %8s %10s%s" % ("range", "variant", "n", "ours@1", "ours@10", "tesseract",
                                             " no-detail@1" if a.without_detail else ""))
    for r, v, n, o1, o10, t1, f1 in rows:
        print("%-22s %-12s %5d %7.1f%% %7.1f%% %9.1f%%%s" % (r, v, n, 100.0 * o1 / n, 100.0 * o10 / n, 100.0 * t1 / n,
                                                          " %10.1f%%" % (100.0 * f1 / n) if a.without_detail else ""))
    if a.without_detail:
        print("readings confused inside the pairs detail matching decides: %d with it, %d without" %
              (confused_on, confused_off))
    print("characters per second per core: ours %.1f, tesseract %.1f (x%.1f)" %
          (images / ours_cpu, images / theirs_cpu, theirs_cpu / ours_cpu))
    if not a.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
