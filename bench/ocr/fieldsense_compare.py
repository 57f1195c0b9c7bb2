#!/usr/bin/env python3
"""The corrections' word spaces and look-alike fixes beside Tesseract's reading.

Renders --lines seeded lines with tvo-linerender, half of them Chinese lines
with Latin runs (Chinese runs in Noto Sans CJK SC, the Latin runs between them
in Liberation Sans, joined at a common base line without a blank, as Chinese
text sets Latin words) and half Korean lines (Noto Sans CJK KR, words of
hunspell-ko's dictionary that KS X 1001 holds, now and then a number), 24 to
40 pixels, clean. Each line becomes, through fieldsense_lines, the block list
of its true characters and boxes (what a recognizer that read every character
right would leave), with seeded look-alike confusions (l I 1 |, 0 o O 。 ○,
the two commas, - and 一; the true code second), and goes through
Understanding_4_Lum.

- Spacing: precision, recall and F1 of the spaces in the corrected line against
  the blanks of the rendered text, beside the same scores for the spaces of
  `tesseract IMG stdout --psm 7` (-l chi_sim+eng, -l kor) in its reading of the
  same images, aligned with the true text by their characters (a character
  read as another stays aligned). Korean is scored twice: at every joint, and
  at the joints between two Hangul syllables only (the numbers' joints left
  out: the corrections space Hangul from Hangul and Latin from Latin, never
  a digit from a syllable).
- Look-alikes: the confusions injected, and how many the corrections removed
  and how many new errors they made.
- Speed: lines per second of processor time, Understanding_4_Lum alone (median
  of --rounds) against Tesseract's (user and system, one process a line, with
  its start, OMP_THREAD_LIMIT=1).

usage: fieldsense_compare.py --render TVO-LINERENDER --lines-tool FIELDSENSE_LINES
                             [--lines 200] [--seed 11] [--confusion 0.3] [--work DIR] [--nodes FILE]
"""

import argparse
import difflib
import os
import random
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import unicodedata

NOTO = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
FACE_SC, FACE_KR = 2, 1
LIBERATION = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
KOREAN_DICTIONARY = "/usr/share/hunspell/ko.dic"
GB_SET, KOREAN_SET = 0x0300, 0x0500
CHINESE = ("的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心多天"
           "而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长知民样现分将外但身些与高"
           "意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走电四第门相次东政海")
LATIN_WORDS = ("file open save page book light water house garden line text word letters small large number "
               "Linux Windows online model version level total will all illegal oil pool follow 10 100 2010 101 "
               "hello world office quality control loop list").split()


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def korean_words():
    words = []
    with open(KOREAN_DICTIONARY, encoding="utf-8") as f:
        next(f)
        for row in f:
            word = unicodedata.normalize("NFC", row.split("/")[0].strip())
            if 2 <= len(word) <= 5 and all("\uAC00" <= c <= "\uD7A3" for c in word):
                try:
                    word.encode("euc_kr")
                except UnicodeEncodeError:
                    continue
                words.append(word)
    return words


def read_bmp(path):
    """Width, height and rows (bottom-up, lists of ink flags) of a 1-bit BMP."""
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    header_size, width, height, _, bits = struct.unpack_from("<IiiHH", data, 14)
    if bits != 1 or height < 0:
        sys.exit(f"{path}: not a bottom-up 1-bit BMP")
    palette = data[14 + header_size:14 + header_size + 8]
    ink_bit = 0 if sum(palette[0:3]) < sum(palette[4:7]) else 1
    stride = (width + 31) // 32 * 4
    rows = []
    for y in range(height):
        row = data[offset + y * stride:offset + (y + 1) * stride]
        rows.append([((row[x // 8] >> (7 - x % 8)) & 1) == ink_bit for x in range(width)])
    return width, height, rows


def write_bmp(path, width, height, rows):
    stride = (width + 31) // 32 * 4
    pixels = bytearray(b"\xff" * (stride * height))
    for y, row in enumerate(rows):
        for x, ink in enumerate(row):
            if ink:
                pixels[y * stride + x // 8] &= ~(0x80 >> (x % 8)) & 0xFF
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(pixels), 11811, 11811, 2, 2)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    offset = 14 + len(header) + len(palette)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + palette + pixels)


def render(tool, font, face, size, text, stem):
    """Renders one run; its image, base line and boxes (index, code, left, bottom, right, top)."""
    bmp, boxes = stem + ".bmp", stem + ".txt"
    subprocess.run([tool, "--font", font, "--face", str(face), "--size", str(size), "--boxes", boxes, "-o", bmp,
                    text], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    with open(boxes, encoding="utf-8") as f:
        head = f.readline().split()
        baseline = int(head[head.index("baseline") + 1].rstrip(";"))
        rows = [r.split() for r in f if r.strip()]
    width, height, pixels = read_bmp(bmp)
    return {"width": width, "height": height, "rows": pixels, "baseline": baseline,
            "boxes": [(int(r[0]), int(r[1][2:], 16), int(r[3]), int(r[4]), int(r[5]), int(r[6])) for r in rows]}


def join_runs(runs, texts, size, stem):
    """Sets the runs side by side at one base line, a small joint apart; writes the BMP and the boxes."""
    margin, joint = size // 4, max(2, size // 8)
    below = max(r["baseline"] for r in runs)
    above = max(r["height"] - r["baseline"] for r in runs)
    height = below + above
    pieces, x = [], margin
    for run in runs:
        left = min(b[2] for b in run["boxes"])
        right = max(b[4] for b in run["boxes"])
        pieces.append((run, left, right, x))
        x += right - left + 1 + joint
    width = x - joint + margin
    rows = [[False] * width for _ in range(height)]
    boxes, index = [], 0
    for (run, left, right, at), text in zip(pieces, texts):
        dy = below - run["baseline"]
        for y, row in enumerate(run["rows"]):
            for column in range(left, right + 1):
                if row[column]:
                    rows[y + dy][at + column - left] = True
        for i, code, l, b, r, t in run["boxes"]:
            boxes.append((index + i, code, at + l - left, b + dy, at + r - left, t + dy))
        index += len(text)
    write_bmp(stem + ".bmp", width, height, rows)
    with open(stem + ".txt", "w", encoding="utf-8") as f:
        f.write(f"# {width}x{height} 300 dpi baseline {below}; index code char left bottom right top\n")
        for i, code, l, b, r, t in boxes:
            f.write(f"{i} U+{code:04X} {chr(code)} {l} {b} {r} {t}\n")
    return "".join(texts)


def make_lines(tool, work, count, seed):
    rng = random.Random(seed)
    hangul = korean_words()
    lines = []
    for n in range(count):
        size = rng.randint(24, 40)
        stem = os.path.join(work, f"line{n:04d}")
        if n % 2 == 0:
            texts, runs = [], []
            for k in range(rng.choice([3, 3, 4, 5])):
                if k % 2 == 0:
                    text = "".join(rng.choice(CHINESE) for _ in range(rng.randint(2, 6)))
                    if rng.random() < 0.3:
                        text += rng.choice("，。")
                    font, face = NOTO, FACE_SC
                else:
                    text = " ".join(rng.choice(LATIN_WORDS) for _ in range(rng.randint(1, 4)))
                    font, face = LIBERATION, 0
                runs.append(render(tool, font, face, size, text, f"{stem}_{k}"))
                texts.append(text)
            text = join_runs(runs, texts, size, stem)
            lines.append({"stem": stem, "text": text, "kind": "zh", "set": GB_SET, "lang": "chi_sim+eng"})
        else:
            words = [rng.choice(hangul) for _ in range(rng.randint(2, 5))]
            if rng.random() < 0.3:
                words.insert(rng.randrange(len(words) + 1), str(rng.choice([10, 100, 2010, 101])))
            text = " ".join(words)
            render(tool, NOTO, FACE_KR, size, text, stem)
            lines.append({"stem": stem, "text": text, "kind": "ko", "set": KOREAN_SET, "lang": "kor"})
    return lines


def space_scores(truth, read, counted=None):
    """True positives, spaces read and true spaces of one reading, aligned with the true text.

    A character read as another one stays aligned with the true one, so that a
    misread letter beside a blank does not cost the blank: only characters
    dropped or added leave a blank beside them unaligned (a space read there
    is not a hit). counted(chars, i), when given, tells which true joints (the
    one before true character i) take part; spaces read at joints left out
    do not count either way."""
    def split(text):
        chars, before = [], []
        pending = False
        for c in text:
            if c.isspace():
                pending = bool(chars)
                continue
            chars.append(c)
            before.append(pending)
            pending = False
        return chars, before

    true_chars, true_before = split(truth)
    read_chars, read_before = split(read)
    matcher = difflib.SequenceMatcher(None, true_chars, read_chars, autojunk=False)
    where = {}
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == "equal" or (tag == "replace" and i2 - i1 == j2 - j1):
            for k in range(i2 - i1):
                where[j1 + k] = i1 + k
    takes_part = (lambda i: True) if counted is None else (lambda i: counted(true_chars, i))
    hits = read_count = 0
    for j, space in enumerate(read_before):
        if not space or (j in where and not takes_part(where[j])):
            continue
        read_count += 1
        if j in where and true_before[where[j]]:
            hits += 1
    return hits, read_count, sum(1 for i, space in enumerate(true_before) if space and takes_part(i))


def hangul_joint(chars, i):
    """Whether the joint before chars[i] lies between two Hangul syllables."""
    return i > 0 and all("\uAC00" <= c <= "\uD7A3" for c in (chars[i - 1], chars[i]))


def f_scores(totals):
    hits, read, true = totals
    precision = hits / read if read else 0.0
    recall = hits / true if true else 0.0
    f1 = 2 * precision * recall / (precision + recall) if precision + recall else 0.0
    return precision, recall, f1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--render", required=True, help="the tvo-linerender program")
    parser.add_argument("--lines-tool", required=True, help="the fieldsense_lines program (release build, bench/ocr)")
    parser.add_argument("--lines", type=int, default=200, help="lines to render (default: 200)")
    parser.add_argument("--seed", type=int, default=11, help="the seed of the texts and confusions (default: 11)")
    parser.add_argument("--confusion", type=float, default=0.3,
                        help="chance that a character with look-alikes is misread (default: 0.3)")
    parser.add_argument("--rounds", type=int, default=5, help="timed rounds of the corrections (default: 5)")
    parser.add_argument("--work", help="where the lines go (default: a temporary folder, removed)")
    parser.add_argument("--nodes", help="write every corrected line's nodes (codes, boxes, scores) to this file")
    args = parser.parse_args()
    if not shutil.which("tesseract"):
        sys.exit("fieldsense_compare.py: tesseract is not installed (deps/bench.txt)")
    work = args.work or tempfile.mkdtemp(prefix="fieldsense_compare_")
    try:
        os.makedirs(work, exist_ok=True)
        lines = make_lines(args.render, work, args.lines, args.seed)
        manifest = os.path.join(work, "manifest.tsv")
        with open(manifest, "w", encoding="utf-8") as f:
            for n, line in enumerate(lines):
                f.write(f"{line['stem']}.bmp\t{line['stem']}.txt\t{line['set']}\t{args.seed * 1000 + n}\n")
        command = [args.lines_tool, manifest, str(args.confusion), str(args.rounds)]
        if args.nodes:
            command.append(args.nodes)
        run = subprocess.run(command, check=True, capture_output=True, text=True)
        rows = run.stdout.splitlines()
        our_rate = float(rows[-1].split()[-1])
        ours = [r.split("\t") for r in rows[:-1]]
        env = dict(os.environ, OMP_THREAD_LIMIT="1")
        before = children_cpu()
        theirs = []
        for line in lines:
            read = subprocess.run(["tesseract", line["stem"] + ".bmp", "stdout", "--psm", "7", "-l", line["lang"]],
                                  env=env, capture_output=True, text=True)
            theirs.append(read.stdout.strip())
        their_rate = len(lines) / (children_cpu() - before)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)

    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores; {len(lines)} lines, seed {args.seed}, "
          f"confusion rate {args.confusion}")
    for kind, name, counted in (("zh", "Chinese with Latin runs", None), ("ko", "Korean", None),
                                ("ko", "Korean, joints between two Hangul syllables only", hangul_joint)):
        totals = {"ours": [0, 0, 0], "tesseract": [0, 0, 0]}
        for line, our, their in zip(lines, ours, theirs):
            if line["kind"] != kind:
                continue
            for who, read in (("ours", our[0]), ("tesseract", their)):
                for k, v in enumerate(space_scores(line["text"], read, counted)):
                    totals[who][k] += v
        print(f"{name}: {totals['ours'][2]} true spaces")
        for who, label in (("ours", "Understanding_4_Lum"), ("tesseract", "tesseract --psm 7")):
            p, r, f1 = f_scores(totals[who])
            print(f"  {label:20s} precision {p:.3f} recall {r:.3f} F1 {f1:.3f} ({totals[who][1]} spaces put in)")
    injected = sum(int(o[1]) for o in ours)
    removed = sum(int(o[2]) for o in ours)
    added = sum(int(o[3]) for o in ours)
    changed = sum(int(o[4]) for o in ours)
    print(f"look-alikes: {injected} injected, {removed} removed ({100 * removed / max(injected, 1):.1f} %), "
          f"{added} added ({100 * added / max(injected, 1):.1f} % of the injected); "
          f"{changed} lines changed length (not counted)")
    print(f"speed: Understanding_4_Lum {our_rate:.0f} lines/s, tesseract {their_rate:.2f} lines/s, "
          f"ratio {our_rate / their_rate:.0f}x")


if __name__ == "__main__":
    main()
