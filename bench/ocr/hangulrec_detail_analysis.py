#!/usr/bin/env python3
"""How often detail matching's component analysis reads a syllable right.

Renders Hangul syllables of KS X 1001 (all 2350, or a seeded sample) alone
with tvo-linerender in two training faces (Nanum Gothic, Nanum Myeongjo) and
the two held-out faces (Noto Sans and Serif CJK KR), at 32 and 48 pixels,
clean and degraded (turned 1 degree, blurred, thresholded high), and reads
each with `tvo-cjkrec-host LIB --explain`:

- own layout: with the syllable as the only candidate (`--specify`), the
  analysis in the syllable's own layout; reported is the share of images
  whose components it reads as the syllable's own, the share it cannot
  decompose, and, of the rest, which component kinds it read wrong
  (initial, vowel, final);
- false promotion: read normally, the share of images where detail matching
  promoted a candidate other than the syllable (a wrong candidate's
  components agreed), with the component kinds in which the promoted
  candidate differs.

Syllables whose initial is ㅎ are not analysed (detail matching skips them)
and are counted apart; layout 51 (five components) is never analysed.

usage: hangulrec_detail_analysis.py --linerender BIN --host BIN --library SO
           [--sample 200] [--all] [--faces 0,1,2,3] [--seed 3] [--work DIR]
"""

import argparse
import collections
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hangul_components import components  # noqa: E402

FACES = [("Nanum Gothic (training)", "/usr/share/fonts/truetype/nanum/NanumGothic.ttf", 0),
         ("Nanum Myeongjo (training)", "/usr/share/fonts/truetype/nanum/NanumMyeongjo.ttf", 0),
         ("Noto Sans CJK KR (held out)", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 1),
         ("Noto Serif CJK KR (held out)", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 1)]
VARIANTS = [("clean", []), ("degraded", ["--rotate", "1", "--blur", "0.9", "--threshold", "0.55"])]
SIZES = [32, 48]

def ks_hangul():
    out = []
    for lead in range(0xB0, 0xC9):
        for trail in range(0xA1, 0xFF):
            try:
                out.append(bytes([lead, trail]).decode("cp949"))
            except UnicodeDecodeError:
                pass
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--linerender", required=True)
    p.add_argument("--host", required=True)
    p.add_argument("--library", required=True)
    p.add_argument("--sample", type=int, default=200)
    p.add_argument("--all", action="store_true", help="every syllable instead of a sample")
    p.add_argument("--seed", type=int, default=3)
    p.add_argument("--faces", default="0,1,2,3", help="which faces (indexes into the list above), to split a run")
    p.add_argument("--work")
    a = p.parse_args()
    syllables = ks_hangul()
    if not a.all:
        syllables = random.Random(a.seed).sample(syllables, min(a.sample, len(syllables)))
    work = a.work or tempfile.mkdtemp(prefix="hangulrec_detail_")
    os.makedirs(work, exist_ok=True)
    layout_re = re.compile(r"^layout (\d+): (.*)$", re.M)
    stats = collections.OrderedDict()
    for face_name, font, face in [FACES[int(k)] for k in a.faces.split(",")]:
        if not os.path.exists(font):
            print("%s: %s not installed, skipped" % (face_name, font))
            continue
        for vname, vargs in VARIANTS:
            for size in SIZES:
                s = collections.Counter()
                wrong_kind, promoted_kind = collections.Counter(), collections.Counter()
                for i, ch in enumerate(syllables):
                    bmp = os.path.join(work, "s.bmp")
                    subprocess.run([a.linerender, "--font", font, "--face", str(face), "--size", str(size),
                                    "--seed", str(a.seed + i)] + vargs + ["--out", bmp, "--boxes", os.devnull, ch],
                                   check=True, stdout=subprocess.DEVNULL)
                    codes, kinds = components(ch)
                    s["images"] += 1
                    if codes[0] == 53:
                        s["hieut"] += 1
                    elif len(codes) == 5:
                        s["five"] += 1
                    else:
                        own = subprocess.run([a.host, a.library, "--explain", bmp, "--specify", ch],
                                             capture_output=True, text=True).stderr
                        m = layout_re.search(own)
                        read = [int(c) for c in m.group(2).split()] if m and m.group(2)[:1].isdigit() else []
                        s["analysed"] += 1
                        if read == codes:
                            s["own"] += 1
                        elif not read or all(c == 240 for c in read):
                            s["undecomposed"] += 1
                        else:
                            for k, (x, y) in enumerate(zip(read, codes)):
                                if x != y:
                                    wrong_kind[kinds[k]] += 1
                    full = subprocess.run([a.host, a.library, "--explain", bmp], capture_output=True, text=True)
                    if "agrees: promoted" in full.stderr:
                        s["promoted"] += 1
                        firsts = [l for l in full.stdout.splitlines() if l.startswith("1. ")]
                        top = firsts[0].split(". ", 1)[1].rsplit(" (", 1)[0] if firsts else ""
                        if top != ch:
                            s["false"] += 1
                            if len(top) == 1 and 0xAC00 <= ord(top) <= 0xD7A3:
                                other, _ = components(top)
                                if len(other) == len(codes):
                                    for k, (x, y) in enumerate(zip(other, codes)):
                                        if x != y:
                                            promoted_kind[kinds[k]] += 1
                                else:
                                    promoted_kind["layout"] += 1
                stats[(face_name, "%s %d" % (vname, size))] = (s, wrong_kind, promoted_kind)
    print("%d syllables%s; ㅎ initials and five-component syllables are not analysed" %
          (len(syllables), "" if a.all else " (seed %d sample)" % a.seed))
    print("%-30s %-12s %6s %8s %8s %-32s %8s %9s %s" % ("face", "variant", "images", "own", "undecomp",
                                                       "wrong kinds (I/V/F)", "promoted", "false", "false kinds"))
    for (face_name, variant), (s, wk, pk) in stats.items():
        n = max(s["analysed"], 1)
        print("%-30s %-12s %6d %7.1f%% %7.1f%% %-32s %8d %8.1f%% %s" % (
            face_name, variant, s["images"], 100.0 * s["own"] / n, 100.0 * s["undecomposed"] / n,
            "%d/%d/%d" % (wk["initial"], wk["vowel"], wk["final"]), s["promoted"],
            100.0 * s["false"] / max(s["images"], 1),
            " ".join("%s %d" % kv for kv in sorted(pk.items())) or "-"))
    if not a.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
