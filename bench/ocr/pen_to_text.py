#!/usr/bin/env python3
"""Pen to text, end to end: our English build beside Tesseract.

Generates a seeded set of pen passes over sentences of its own, in fonts the
recognizers' training does not use (the shared held-out list), at 36-48 pixels an em at
400 dpi: half of them with whole lines of print above and below in the
sensor's window (the renderer's default spacing), skew -4..4 degrees between
the pen's path and the line, a speed wave of up to 30 % and a position jitter
of up to 0.6 pixels. The pen's centre is set down on the page's left edge and
lifted on its right edge, a quarter of an em off the text; the capture
leaves out the half frame behind the pen's start and ahead of its end, so
that such a pass can lose its first letter or its closing stop. --margin 64
sets the pen down and lifts it 4 mm off the text, as a hand does, at the
cost of a longer path over which a skewed line drifts further across the
sensor's window. Each pass goes through tvo-penstream and
tvo-penreplay --image (the capture as shipped: raster filter and line
extraction on); a pass that delivers no image reads as empty text. The same
sentences are also rendered straight with tvo-linerender in the same font and
size.

Both recognizers read the same images in one run: our batch host with
libalpharec.so, and `tesseract LIST stdout --psm 7 -l eng` with
OMP_THREAD_LIMIT=1. Reported: the character error rate (edit distance over
the truth's length, white-space runs collapsed, case counts) of both on the
delivered images overall, on the passes with neighbouring lines and on those
skewed by more than 2 degrees, and on the straight renderings; lines a second
of wall time and a CPU second for each reader.

With --build given more than once, each build tree captures and reads the
same passes, so that two versions of the capture and the recognizer are
compared in one run (the straight renderings come from the first). The
English build's dictionaries must lie beside each tree's library: a tree of
this checkout that lacks them gets them built (target
alpharecEN_dictionaries); for any other tree the run stops and says so.
A pass whose line left the sensor's window is delivered cut (code 3) and
read as it came.

usage: pen_to_text.py [--build DIR ...] [--passes 300] [--seed 1] [--margin -1]
                      [--work DIR] [--jobs 4] [--no-tesseract]
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from alpharec_tesseract_compare import run_host, run_tesseract, score  # noqa: E402
from heldout_fonts import held_out_fonts, require_held_out  # noqa: E402

# The fonts no template set is trained on (tools/alpharec_train/heldout_fonts.txt).
HELD_OUT = held_out_fonts()
require_held_out(HELD_OUT)

# Sentences of this benchmark's own, 30 to 75 characters: up to 1,500 pixels
# of pass at 40 pixels an em, where a skew above 2 degrees drifts the line
# far across the sensor's window.
SENTENCES = [
    "The harbour was quiet before the fishing boats came back.",
    "Please send the signed forms to the office by Friday.",
    "She kept a small garden of herbs behind the kitchen.",
    "Most of the old maps in the library were drawn by hand.",
    "A cold wind blew across the hills all through the night.",
    "The committee will meet again after the summer holidays.",
    "He found the missing keys under a pile of newspapers.",
    "Every morning the baker opened his shop at six o'clock.",
    "The bridge was closed for repairs during the whole month.",
    "Our train was delayed by almost two hours near the border.",
    "They painted the fence white and planted roses beside it.",
    "Children from the village school visited the museum today.",
    "The price of coffee rose sharply over the last few years.",
    "Reading a good book is the best way to spend a rainy day.",
    "The doctor asked him to rest for a week and drink water.",
    "Several new houses were built along the river this year.",
    "Her letter arrived on a sunny afternoon in early spring.",
    "The results of the survey will be published next month.",
    "A flock of birds circled above the church tower at dusk.",
    "We walked along the beach and collected shells and stones.",
    "The engine made a strange noise when the car went uphill.",
    "Fresh bread and cheese were served with the evening meal.",
    "The students must finish their reports before the exams.",
    "An old clock on the wall struck twelve as the guests left.",
    "The company hired twenty workers for its new factory.",
    "Light rain is expected in the north later in the week.",
    "My grandmother told us stories about her life on the farm.",
    "The manager thanked everyone for their help with the move.",
    "He climbed the narrow stairs to the top of the lighthouse.",
    "Heavy snow covered the roads and the schools were closed.",
    "The orchestra played a long piece by a young composer.",
    "Visitors may leave their coats and bags at the front desk.",
    "The farmer sold apples, pears and plums at the market.",
    "A short walk through the park brought them to the station.",
    "The report describes how the water supply can be improved.",
    "Their small boat drifted slowly towards the rocky island.",
    "Most shops in the town centre close early on Sundays.",
    "The teacher wrote the date and the homework on the board.",
    "After the storm the streets were full of broken branches.",
    "The new library opens to the public on the first of June.",
]

SIZES = [36, 40, 44, 48]


def make_passes(count, seed):
    rng = random.Random(seed)
    passes = []
    for i in range(count):
        text = rng.choice(SENTENCES)
        others = [s for s in SENTENCES if s != text]
        passes.append({
            "index": i,
            "text": text,
            "font": HELD_OUT[i % len(HELD_OUT)],
            "size": rng.choice(SIZES),
            "neighbours": i % 2 == 1,
            "above": rng.choice(others),
            "below": rng.choice(others),
            "skew": round(rng.uniform(-4, 4), 2),
            "wave": round(rng.uniform(0, 0.3), 2),
            "jitter": round(rng.uniform(0, 0.6), 2),
            "seed": seed * 1000 + i,
        })
    return passes


def capture(tools, work, p, margin):
    """One pass through the pen simulation and the capture; returns the
    delivered image (None where none came)."""
    stem = os.path.join(work, "pass%04d" % p["index"])
    args = [tools["penstream"], "--font", p["font"], "--size", str(p["size"]), "--text", p["text"],
            "--skew", str(p["skew"]), "--speed-wave", str(p["wave"]), "--jitter", str(p["jitter"]),
            "--seed", str(p["seed"]), "--out", stem + ".stream"]
    if margin >= 0:
        args += ["--margin", str(margin)]
    if p["neighbours"]:
        args += ["--above", p["above"], "--below", p["below"]]
    if subprocess.run(args, capture_output=True).returncode == 0:
        subprocess.run([tools["penreplay"], "--quiet", "--image", stem, stem + ".stream"], capture_output=True)
        if os.path.exists(stem + "-0.bmp"):
            return stem + "-0.bmp"
    return None


def render_straight(tools, work, p):
    straight = os.path.join(work, "pass%04d-straight.bmp" % p["index"])
    made = subprocess.run([tools["linerender"], "--font", p["font"], "--size", str(p["size"]), "--dpi", "400",
                           "--out", straight, "--boxes", os.devnull, p["text"]], capture_output=True)
    return straight if made.returncode == 0 else None


def build_tools(b):
    return {
        "penstream": os.path.join(b, "tools/penstream/tvo-penstream"),
        "penreplay": os.path.join(b, "tools/penreplay/tvo-penreplay"),
        "linerender": os.path.join(b, "tools/linerender/tvo-linerender"),
        "host": os.path.join(b, "tools/alpharec_host/tvo-alpharec-host"),
        "library": os.path.join(b, "ocr/alpharecEN/libalpharec.so"),
    }


# The English build reads its word and spell dictionaries from beside the
# library and reads on without them, worse; a tree built only for the tools
# lacks them.
DICTIONARIES = ("dict_eng.dat", "DictEng.dat")
DICTIONARY_TARGET = "alpharecEN_dictionaries"


def missing_dictionaries(tools):
    folder = os.path.dirname(tools["library"])
    return [os.path.join(folder, d) for d in DICTIONARIES if not os.path.exists(os.path.join(folder, d))]


def ensure_dictionaries(build, tools, own):
    """Builds the dictionaries of a tree of this checkout when they are
    missing; another checkout's tree is only checked. Returns what is still
    missing."""
    missing = missing_dictionaries(tools)
    if missing and own:
        subprocess.run(["cmake", "--build", build, "--target", DICTIONARY_TARGET], capture_output=True)
        missing = missing_dictionaries(tools)
    return missing


def read_all(readers, images, work, tag):
    """Each reader over the images that exist; a missing image reads empty."""
    present = [path for path in images if path]
    results = {}
    for name, read in readers.items():
        lines, elapsed, cpu = read(present, work, tag + "-" + name)
        it = iter(lines)
        results[name] = ([next(it) if path else "" for path in images], len(present) / elapsed,
                         len(present) / cpu)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--build", action="append",
                        help="a build tree whose tools and library are measured (again for each tree to compare; "
                             "default build/release)")
    parser.add_argument("--passes", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--margin", type=int, default=-1,
                        help="paper between the pen's start or end and the text, in pixels (-1: the renderer's "
                             "quarter of an em)")
    parser.add_argument("--work", help="keeps the streams, images and readings here")
    parser.add_argument("--jobs", type=int, default=4, help="passes generated at once")
    parser.add_argument("--no-tesseract", action="store_true")
    args = parser.parse_args()

    builds = args.build or [os.path.join(top, "build", "release")]
    trees = [build_tools(b) for b in builds]
    missing = [path for t in trees for path in t.values() if not os.path.exists(path)]
    missing += [path for path in HELD_OUT if not os.path.exists(path)]
    if missing:
        sys.exit("pen_to_text: missing " + ", ".join(missing))
    for b, t in zip(builds, trees):
        own = os.path.realpath(b).startswith(os.path.realpath(top) + os.sep)
        lacking = ensure_dictionaries(b, t, own)
        if lacking:
            sys.exit("pen_to_text: the English build's dictionaries are missing: %s (make them with "
                     "'cmake --build %s --target %s'; they need wamerican and hunspell-en-us)"
                     % (", ".join(lacking), b, DICTIONARY_TARGET))
    work = args.work or tempfile.mkdtemp(prefix="pen_to_text.")
    os.makedirs(work, exist_ok=True)

    passes = make_passes(args.passes, args.seed)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        straight = list(pool.map(lambda p: render_straight(trees[0], work, p), passes))
    # Columns: (label, readings of the delivered images, of the straight renderings).
    columns = []
    tesseract_flat = None
    if not args.no_tesseract:
        tesseract_flat = read_all({"t": run_tesseract}, straight, work, "straight")["t"]
    for n, tools in enumerate(trees, 1):
        tree_work = os.path.join(work, "build%d" % n)
        os.makedirs(tree_work, exist_ok=True)
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            delivered = list(pool.map(lambda p: capture(tools, tree_work, p, args.margin), passes))
        readers = {"ours": lambda paths, w, tag: run_host(tools["host"], tools["library"], paths, w, tag)}
        if not args.no_tesseract:
            readers["tesseract"] = run_tesseract
        pen = read_all(readers, delivered, tree_work, "pen")
        flat = read_all({"ours": readers["ours"]}, straight, tree_work, "straight")
        print("build %d: %s, images delivered: %d of %d passes"
              % (n, builds[n - 1], sum(d is not None for d in delivered), len(passes)))
        columns.append(("ours %d" % n, pen["ours"], flat["ours"]))
        if not args.no_tesseract:
            columns.append(("tess. %d" % n, pen["tesseract"], tesseract_flat))

    subsets = [
        ("pen, as delivered", lambda p: True, 1),
        ("pen, neighbouring lines", lambda p: p["neighbours"], 1),
        ("pen, no neighbouring lines", lambda p: not p["neighbours"], 1),
        ("pen, skew above 2 degrees", lambda p: abs(p["skew"]) > 2, 1),
        ("straight renderings", lambda p: True, 2),
    ]
    print("pen_to_text: %d passes, seed %d (pass k: --seed %d + k), sizes %s px at 400 dpi, margin %s"
          % (len(passes), args.seed, args.seed * 1000, SIZES,
             "%d px" % args.margin if args.margin >= 0 else "a quarter em"))
    print("fonts (pass k in font k mod %d): " % len(HELD_OUT) + ", ".join(os.path.basename(f) for f in HELD_OUT))
    print("%-30s %6s" % ("CER", "lines") + "".join(" %9s" % label for label, _, _ in columns))
    for label, keep, which in subsets:
        chosen = [i for i, p in enumerate(passes) if keep(p)]
        row = "%-30s %6d" % (label, len(chosen))
        for name, *results in columns:
            reads = results[which - 1][0]
            errors, length, _ = score([passes[i]["text"] for i in chosen], [reads[i] for i in chosen],
                                      name.startswith("tess"))
            row += " %8.2f%%" % (100.0 * errors / max(length, 1))
        print(row)
    for name, pen, flat in columns:
        print("%-10s pen images %7.1f lines/s (%7.1f per CPU s), straight %7.1f lines/s (%7.1f per CPU s)"
              % (name, pen[1], pen[2], flat[1], flat[2]))
    with open(os.path.join(work, "readings.tsv"), "w") as f:
        f.write("pass\tfont\tsize\tneighbours\tskew\ttruth\t" + "\t".join(
            "%s pen\t%s straight" % (name, name) for name, _, _ in columns) + "\n")
        for i, p in enumerate(passes):
            f.write("%d\t%s\t%d\t%d\t%.2f\t%s\t" % (i, os.path.basename(p["font"]), p["size"], p["neighbours"],
                                                   p["skew"], p["text"]))
            f.write("\t".join("%s\t%s" % (pen[0][i], flat[0][i]) for _, pen, flat in columns) + "\n")
    if args.work:
        print("readings in " + os.path.join(work, "readings.tsv"))
    else:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
