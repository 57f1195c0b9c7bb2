#!/usr/bin/env python3
"""What the Japanese recognizer's final check brings, beside Tesseract.

Three families of seeded lines, rendered with tvo-linerender in the faces the
Japanese template file was not trained on (Noto Serif CJK JP, VL Gothic) at
32 to 48 pixels:
  numerals  vertical lines with telephone, postal and bracketed numbers in
            kanji numerals (電話（〇三）…, 〒 with digits, 号, 番), turned for
            orientation 1 or 3;
  broken    horizontal and vertical lines with strokes cut and thinned
            (--break-rate, --erode);
  touching  horizontal and vertical lines whose characters touch (negative
            --tracking).
Each line is read three ways in one run: by our host with the final check
off (`tvo-cjkrec-host LIB --batch LIST --orient N --first-path`, the first
path), by our host with it on, and by Tesseract (`tesseract LIST stdout
--psm 5 -l jpn_vert` on the upright column of a vertical line, `--psm 7 -l
jpn` on a horizontal one; OMP_THREAD_LIMIT=1), one process a family and
orientation for each reader.

Reports per family: the character error rate (the sum of edit distances over
the sum of truth lengths, NFKC text with white space removed) of the three,
lines per second per core (lines over the children's processor time, model
loading included; our host reads each line --repeat times in its process so
that its loading weighs little) and the final check's share of our line
time (the difference of the two runs of our host over the run with it;
medians of five alternating runs).

usage: kanjirec_rules_compare.py --linerender BIN --host BIN --library SO
           [--lines 30] [--seed 11] [--repeat 10] [--work DIR]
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

FACES = ["/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
         "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf"]
KANJI_DIGITS = "〇一二三四五六七八九"
WORDS = ["東京都", "千代田区", "大阪府", "市役所", "番地", "株式会社", "電話番号", "住所", "日本語", "文字",
         "読む", "書く", "カタカナ", "ひらがな", "ツール", "ラジオ", "町内会", "区民", "受付", "案内"]


def digits(rng, n):
    return "".join(rng.choice(KANJI_DIGITS) for _ in range(n))


def numeral_line(rng):
    kind = rng.randrange(4)
    if kind == 0:
        return "電話（%s）%s－%s" % (digits(rng, 2), digits(rng, 4), digits(rng, 4))
    if kind == 1:
        return "〒%s－%s %s" % (digits(rng, 3), digits(rng, 4), rng.choice(WORDS))
    if kind == 2:
        return "%s%s番%s号" % (rng.choice(WORDS), digits(rng, 1), digits(rng, 2))
    return "（%s）%s%s" % (digits(rng, 3), rng.choice(WORDS), digits(rng, 2))


def word_line(rng):
    return "".join(rng.choice(WORDS) for _ in range(rng.randint(2, 4)))


FAMILIES = [
    ("numerals", numeral_line, lambda rng: [], [1, 3]),
    ("broken", word_line, lambda rng: ["--break-rate", "0.5", "--erode", "1", "--seed", str(rng.randrange(1 << 30))],
     [0, 1]),
    ("touching", word_line, lambda rng: ["--tracking", str(-rng.randint(2, 4))], [0, 1]),
]


def normal(text):
    return "".join(unicodedata.normalize("NFKC", text).split())


def distance(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def cpu_children():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def render(linerender, face, size, text, options, path):
    subprocess.run([linerender, "--font", face, "--size", str(size), "--out", path, "--boxes", os.devnull] + options +
                   [text], check=True, stdout=subprocess.DEVNULL)


def run_host(host, library, files, orient, first_path, listing, repeat):
    # Each line is read repeat times in the one process, so that the time
    # is the lines' and not the model's loading; the first reading counts.
    with open(listing, "w", encoding="utf-8") as f:
        f.write("\n".join(files * repeat) + "\n")
    command = [host, library, "--batch", listing, "--orient", str(orient)] + (["--first-path"] if first_path else [])
    before = cpu_children()
    # A line the host finds no characters in reads as empty (exit status 1).
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode not in (0, 1) or (done.returncode == 1 and len(files) == 1):
        sys.exit("%s: %s failed: %s" % (sys.argv[0], " ".join(command), done.stderr.strip()))
    out = done.stdout.split("\n")
    spent = cpu_children() - before
    texts = {}
    for i, line in enumerate(out):
        if line in files and line not in texts and i + 1 < len(out):
            texts[line] = out[i + 1]
    if len(files) * repeat == 1:
        texts[files[0]] = out[0]
    return [texts.get(f, "") for f in files], spent


def run_tesseract(files, vertical, listing):
    with open(listing, "w", encoding="utf-8") as f:
        f.write("\n".join(files) + "\n")
    command = ["tesseract", listing, "stdout", "--psm", "5" if vertical else "7", "-l", "jpn_vert" if vertical else "jpn"]
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    before = cpu_children()
    out = subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout
    spent = cpu_children() - before
    pages = out.split("\f")
    pages += [""] * (len(files) - len(pages))
    return pages[:len(files)], spent


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--linerender", required=True)
    p.add_argument("--host", required=True)
    p.add_argument("--library", required=True)
    p.add_argument("--lines", type=int, default=30, help="lines per family (default 30)")
    p.add_argument("--seed", type=int, default=11, help="seed of the texts, sizes and degradations (default 11)")
    p.add_argument("--repeat", type=int, default=10,
                   help="times our host reads each line in its process, for its timing (default 10)")
    p.add_argument("--work", help="keep the rendered lines in this folder (default: a temporary one, removed)")
    a = p.parse_args()
    for face in FACES:
        if not os.path.exists(face):
            sys.exit("%s: %s: not installed" % (sys.argv[0], face))
    if shutil.which("tesseract") is None:
        sys.exit("%s: tesseract: not installed (deps/bench.txt)" % sys.argv[0])
    work = a.work or tempfile.mkdtemp(prefix="kanjirec_rules_")
    os.makedirs(work, exist_ok=True)
    rng = random.Random(a.seed)
    print("load: %.2f (1 min); OMP_THREAD_LIMIT=1 for Tesseract; one process a family and orientation" %
          os.getloadavg()[0])
    print("%-9s %5s %9s %9s %9s %12s %12s %12s %7s" % ("family", "lines", "CER first", "CER chain", "CER tess",
                                                   "first l/s", "chain l/s", "tess l/s", "share"))
    try:
        for name, make, options, orients in FAMILIES:
            groups = {o: [] for o in orients}
            for k in range(a.lines):
                orient = orients[k % len(orients)]
                text = make(rng)
                face = FACES[k % len(FACES)]
                size = rng.randint(32, 48)
                extra = options(rng)
                ours = os.path.join(work, "%s_%03d.bmp" % (name, k))
                vertical = ["--vertical", "--turn", "ccw" if orient == 1 else "cw"] if orient in (1, 3) else []
                render(a.linerender, face, size, text, vertical + extra, ours)
                peer = ours
                if orient in (1, 3):
                    peer = os.path.join(work, "%s_%03d_upright.bmp" % (name, k))
                    render(a.linerender, face, size, text, ["--vertical"] + extra, peer)
                groups[orient].append((text, ours, peer))
            sums = {"first": 0, "chain": 0, "tess": 0}
            times = {"first": 0.0, "chain": 0.0, "tess": 0.0}
            truth = 0
            for orient, items in groups.items():
                if not items:
                    continue
                files = [i[1] for i in items]
                listing = os.path.join(work, "list.txt")
                # Five runs of each, alternating, and the median time of each.
                runs_first, runs_chain = [], []
                for _ in range(5):
                    first, t = run_host(a.host, a.library, files, orient, True, listing, a.repeat)
                    runs_first.append(t)
                    chain, t = run_host(a.host, a.library, files, orient, False, listing, a.repeat)
                    runs_chain.append(t)
                t_first, t_chain = sorted(runs_first)[2], sorted(runs_chain)[2]
                tess, t_tess = run_tesseract([i[2] for i in items], orient in (1, 3), os.path.join(work, "list.txt"))
                times["first"] += t_first
                times["chain"] += t_chain
                times["tess"] += t_tess
                for (text, _, _), f, c, t in zip(items, first, chain, tess):
                    want = normal(text)
                    truth += len(want)
                    sums["first"] += distance(normal(f), want)
                    sums["chain"] += distance(normal(c), want)
                    sums["tess"] += distance(normal(t), want)
            n, ours = a.lines, a.lines * a.repeat
            share = (times["chain"] - times["first"]) / times["chain"] if times["chain"] > 0 else 0
            print("%-9s %5d %9.3f %9.3f %9.3f %12.1f %12.1f %12.1f %6.0f%%" % (
                name, n, sums["first"] / truth, sums["chain"] / truth, sums["tess"] / truth,
                ours / max(times["first"], 1e-9), ours / max(times["chain"], 1e-9), n / max(times["tess"], 1e-9),
                100 * share))
            sys.stdout.flush()
    finally:
        if not a.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
