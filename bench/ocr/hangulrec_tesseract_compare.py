#!/usr/bin/env python3
"""The Korean line reader beside Tesseract on the same rendered lines.

Makes --lines seeded lines of 12 to 20 syllables from hunspell-ko's word list
(words with particles, numbers, Latin words and punctuation). The words the
lines use are held out of the phrase file the benchmark reads with: it is
made again with `tvo-cjk-phrase ksc` from the word list without them and put
beside a copy of the library (with its template file), so the favoured
characters cannot flatter the result; a second reading with no phrase file
at all is reported too.

Each line is rendered by tvo-linerender in the faces no template was trained
on (Noto Sans and Serif CJK KR) at 32 and 48 pixels:
  clean;
  degraded: turned 1 degree either way, blurred, thresholded at 0.55 and
            salted and peppered (0.3 % of the pixels each);
  touching: syllables pushed together by a pixel (two at 48) and inked heavily;
  broken:   a one-pixel gap cut through some glyphs.
With --pen, the first --passes lines also go through a pen pass
(`tvo-penstream`, skew, jitter and noise, then `tvo-penreplay --image`).

Both readers read the same 1-bit images in one run: our host
(`tvo-cjkrec-host LIB --batch LIST`) and `tesseract LIST stdout --psm 7
-l kor` with OMP_THREAD_LIMIT=1, one process a variant each. Reports per
variant the character error rate of both on NFC text with white space
removed (edit distance over reference length), lines per CPU second of each
(user and system time of the reading process and its children: one core's
rate), our speed over Tesseract's, and our errors by kind from our boxes
beside the rendered glyph boxes: merge (one box over the centres of two or
more glyphs), split (two or more box centres inside one glyph) and
substitution (one glyph under a box that reads another character).

With --without-detail the lines are also read, in the same run and with the
same phrase file, by libhangulrec_nodetail.so (the library without detail
matching, built with the benchmarks): column "no-det" is its error rate.

usage: hangulrec_tesseract_compare.py --bin BUILD_DIR [--lines 200] [--seed 11]
           [--variants clean,degraded,touching,broken] [--jobs 3] [--pen] [--without-detail]
           [--passes 40] [--work DIR] [--dic /usr/share/hunspell/ko.dic]
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unicodedata

FACES = [("sans", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 1),
         ("serif", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 1)]
SIZES = [32, 48]
VARIANTS = ["clean", "degraded", "touching", "broken"]
PARTICLES = ["은", "는", "이", "가", "을", "를", "에", "에서", "의", "로", "와", "과", "도", "만", "까지"]
LATIN = ["OCR", "Linux", "data", "API", "text", "USB", "PDF", "web", "GPU", "HTML"]
MARKS = [",", ".", "!", "?", "…", "“", "”", "(", ")"]
HANGUL = re.compile(r"^[\uac00-\ud7a3]{1,4}$")


def stem(line):
    """A word of the list, composed (the list spells syllables as jamo)."""
    return unicodedata.normalize("NFC", line.split("/", 1)[0].strip())


def words_of(dic):
    words = []
    with open(dic, encoding="utf-8") as f:
        next(f, None)
        for line in f:
            w = stem(line)
            if HANGUL.match(w):
                try:
                    w.encode("cp949")
                except UnicodeEncodeError:
                    continue
                words.append(w)
    return sorted(set(words))


def syllables(text):
    return sum(1 for c in text if "\uac00" <= c <= "\ud7a3")


def make_lines(count, rng, words):
    lines, used = [], set()
    while len(lines) < count:
        target = rng.randint(12, 20)
        tokens = []
        while syllables(" ".join(tokens)) < target:
            r = rng.random()
            if r < 0.08:
                tokens.append(str(rng.randint(1, 2999)) + rng.choice(["", "년", "개", "명", ""]))
            elif r < 0.14:
                tokens.append(rng.choice(LATIN))
            else:
                w = rng.choice(words)
                used.add(w)
                tokens.append(w + (rng.choice(PARTICLES) if rng.random() < 0.6 else ""))
            if rng.random() < 0.12:
                m = rng.choice(MARKS)
                if m in "(“":
                    tokens[-1] = m + tokens[-1] + (")" if m == "(" else "”")
                elif m not in ")”":
                    tokens[-1] += m
        text = " ".join(tokens)
        if 12 <= syllables(text) <= 20:
            lines.append(text)
    return lines, used


def salt_and_pepper(path, rate, rng):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width + 31) // 32 * 4
    n = int(rate * width * height)
    for k, p in enumerate(rng.sample(range(width * height), 2 * n)):
        y, x = divmod(p, width)
        at, bit = offset + y * stride + x // 8, 0x80 >> (x % 8)
        data[at] = data[at] | bit if k < n else data[at] & ~bit & 0xFF
    with open(path, "wb") as f:
        f.write(data)


def render_one(job):
    linerender, path, text, font, face, size, kind, seed = job
    args = [linerender, "--font", font, "--face", str(face), "--size", str(size), "--margin", "8",
            "--out", path, "--boxes", path[:-4] + ".boxes", "--seed", str(seed)]
    rng = random.Random(seed)
    if kind == "degraded":
        args += ["--rotate", "%.1f" % rng.choice([-1.0, 1.0]), "--blur", "0.8", "--threshold", "0.55"]
    elif kind == "touching":
        args += ["--tracking", str(-(size // 32)), "--threshold", "0.42"]
    elif kind == "broken":
        args += ["--break-rate", "0.3", "--break-width", "1"]
    subprocess.run(args + ["--", text], check=True, stdout=subprocess.DEVNULL)
    if kind == "degraded":
        salt_and_pepper(path, 0.003, rng)
    return path


def glyph_boxes(path):
    boxes = []
    with open(path, encoding="utf-8") as f:
        next(f, None)
        for line in f:
            parts = line.rstrip("\n").split("\t") if "\t" in line else line.split()
            if len(parts) >= 7:
                boxes.append(tuple(int(v) for v in parts[-4:]))
    return boxes


def timed(args, env=None):
    """Output, and the CPU seconds of the process and its children."""
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    out = proc.stdout.read()
    _, _, usage = os.wait4(proc.pid, 0)
    proc.returncode = 0
    return out.decode("utf-8", errors="replace"), usage.ru_utime + usage.ru_stime


def read_ours(host, library, paths, listing):
    """Per image: text and boxes (left, bottom, right, top), and CPU seconds."""
    results, cpu, start = {}, 0.0, 0
    while start < len(paths):
        with open(listing, "w") as f:
            f.write("\n".join(paths[start:]) + "\n")
        out, seconds = timed([host, library, "--batch", listing])
        cpu += seconds
        current = None
        for line in out.split("\n"):
            if line in paths[start:]:
                current = line
                results[current] = ["", []]
            elif current is not None and not results[current][0] and not results[current][1] and \
                    not re.match(r"^\S+ \(-?\d+,-?\d+\)-", line):
                results[current][0] = line
            elif current is not None:
                m = re.match(r"^\S+ \((-?\d+),(-?\d+)\)-\((-?\d+),(-?\d+)\)", line)
                if m:
                    results[current][1].append(tuple(int(v) for v in m.groups()))
        # A line the host could not read ends its batch: go on after it.
        done = [p for p in paths[start:] if p in results]
        nxt = paths.index(done[-1]) + 1 if done else start
        if nxt < len(paths) and paths[nxt] not in results:
            results[paths[nxt]] = ["", []]
            nxt += 1
        start = max(nxt, start + 1)
    return [results.get(p, ["", []]) for p in paths], cpu


def read_tesseract(paths, listing):
    with open(listing, "w") as f:
        f.write("\n".join(paths) + "\n")
    out, cpu = timed(["tesseract", listing, "stdout", "--psm", "7", "-l", "kor"],
                     dict(os.environ, OMP_THREAD_LIMIT="1"))
    pages = out.split("\f")[: len(paths)]
    return pages + [""] * (len(paths) - len(pages)), cpu


def bare(text):
    return "".join(unicodedata.normalize("NFC", text).split())


def distance(a, b):
    row = list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        prev, row[0] = row[0], i
        for j in range(1, len(b) + 1):
            prev, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, prev + (a[i - 1] != b[j - 1]))
    return row[len(b)]


def kinds(truth, text, ours, glyphs):
    """Merges, splits and substitutions of our reading against the glyphs."""
    merge = split = sub = 0
    chars = [c for c in truth if not c.isspace()]
    if len(chars) != len(glyphs):
        return 0, 0, 0
    centre = [((g[0] + g[2]) / 2.0) for g in glyphs]
    read = list(text)
    for k, box in enumerate(ours):
        inside = [i for i, c in enumerate(centre) if box[0] <= c <= box[2]]
        if len(inside) >= 2:
            merge += 1
        elif len(inside) == 1 and k < len(read) and read[k] != chars[inside[0]]:
            sub += 1
    for g in glyphs:
        # Two or more of our boxes centred inside one glyph.
        if sum(1 for b in ours if g[0] <= (b[0] + b[2]) / 2.0 <= g[2]) >= 2:
            split += 1
    return merge, split, sub


def library_folder(work, name, library, phrase):
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    shutil.copy(library, folder)
    shutil.copy(os.path.join(os.path.dirname(library), "kocr"), folder)
    if phrase:
        shutil.copy(phrase, os.path.join(folder, "Bphrase1.ksc"))
    return os.path.join(folder, os.path.basename(library))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--bin", required=True, help="the build folder (its tools and libraries)")
    p.add_argument("--lines", type=int, default=200)
    p.add_argument("--seed", type=int, default=11)
    p.add_argument("--variants", default=",".join(VARIANTS))
    p.add_argument("--jobs", type=int, default=3, help="readings at once (each timed on its own)")
    p.add_argument("--pen", action="store_true", help="also pen passes over the first --passes lines")
    p.add_argument("--passes", type=int, default=40)
    p.add_argument("--dic", default="/usr/share/hunspell/ko.dic")
    p.add_argument("--work", help="keep the images here (default: a temporary folder, removed)")
    p.add_argument("--without-detail", action="store_true",
                   help="also read with libhangulrec_nodetail.so (the library without detail matching)")
    a = p.parse_args()
    tool = lambda rel: os.path.join(a.bin, rel)
    host, linerender = tool("tools/cjkrec_host/tvo-cjkrec-host"), tool("tools/linerender/tvo-linerender")
    phrase_tool, library = tool("tools/cjk_phrase/tvo-cjk-phrase"), tool("ocr/hangulrec/libhangulrec.so")
    for path in (host, linerender, phrase_tool, library, a.dic):
        if not os.path.exists(path):
            sys.exit("hangulrec_tesseract_compare.py: %s: not found" % path)
    if shutil.which("tesseract") is None or "kor" not in subprocess.run(
            ["tesseract", "--list-langs"], capture_output=True, text=True).stdout.split():
        sys.exit("hangulrec_tesseract_compare.py: tesseract with kor is not installed (deps/bench.txt)")
    work = a.work or tempfile.mkdtemp(prefix="hangulrec_lines_")
    os.makedirs(work, exist_ok=True)
    rng = random.Random(a.seed)
    words = words_of(a.dic)
    texts, used = make_lines(a.lines, rng, words)
    # The phrase file without the benchmark's words.
    held = os.path.join(work, "held_out.dic")
    with open(a.dic, encoding="utf-8") as f, open(held, "w", encoding="utf-8") as out:
        rows = [l for l in list(f)[1:] if stem(l) not in used]
        out.write("%d\n" % len(rows))
        out.writelines(rows)
    phrase = os.path.join(work, "Bphrase1.ksc")
    subprocess.run([phrase_tool, "ksc", "--dic", held, "--out", phrase], check=True, stdout=subprocess.DEVNULL)
    with_phrases = library_folder(work, "lib_held_out", library, phrase)
    without = library_folder(work, "lib_no_phrases", library, None)
    no_detail = None
    if a.without_detail:
        nodetail_so = tool("ocr/hangulrec/libhangulrec_nodetail.so")
        if not os.path.exists(nodetail_so):
            sys.exit("hangulrec_tesseract_compare.py: %s: not found (built with the benchmarks)" % nodetail_so)
        no_detail = library_folder(work, "lib_no_detail", nodetail_so, phrase)

    jobs, sets = [], {}
    for vname in a.variants.split(","):
        for face_name, font, face in FACES:
            for size in SIZES:
                tag = "%s-%s-%d" % (vname, face_name, size)
                folder = os.path.join(work, tag)
                os.makedirs(folder, exist_ok=True)
                sets[tag] = [os.path.join(folder, "%04d.bmp" % i) for i in range(len(texts))]
                for i, text in enumerate(texts):
                    jobs.append((linerender, sets[tag][i], text, font, face, size, vname, a.seed * 10007 + i))
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        list(pool.map(render_one, jobs))

    def read_set(tag):
        paths = sets[tag]
        ours, cpu_ours = read_ours(host, with_phrases, paths, os.path.join(work, tag + ".ours"))
        bare_ours, _ = read_ours(host, without, paths, os.path.join(work, tag + ".bare"))
        theirs, cpu_theirs = read_tesseract(paths, os.path.join(work, tag + ".tess"))
        plain = read_ours(host, no_detail, paths, os.path.join(work, tag + ".plain"))[0] if no_detail else None
        return tag, ours, bare_ours, theirs, cpu_ours, cpu_theirs, plain

    started = time.time()
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        results = list(pool.map(read_set, sets))
    print("%d lines (seed %d), %d syllables; load average %.1f at the end, %d readings at once, %.0f s" %
          (len(texts), a.seed, sum(syllables(t) for t in texts), os.getloadavg()[0], a.jobs, time.time() - started))
    print("%-22s %8s %8s %9s %9s %9s %7s %6s %6s %6s%s" % ("variant", "CER ours", "no-phr", "CER tess", "lines/s o",
                                                           "lines/s t", "speed", "merge", "split", "subst",
                                                           "   no-det" if no_detail else ""))
    totals = [0, 0, 0, 0, 0.0, 0.0, 0, 0, 0]
    plain_errors = 0
    for tag, ours, bare_ours, theirs, cpu_o, cpu_t, plain in results:
        e_o = e_b = e_t = n = m = s = u = 0
        for i, text in enumerate(texts):
            ref = bare(text)
            n += len(ref)
            e_o += distance(ref, bare(ours[i][0]))
            e_b += distance(ref, bare(bare_ours[i][0]))
            e_t += distance(ref, bare(theirs[i]))
            km, ks, ku = kinds(text, bare(ours[i][0]), ours[i][1], glyph_boxes(sets[tag][i][:-4] + ".boxes"))
            m, s, u = m + km, s + ks, u + ku
        lo, lt = len(texts) / max(cpu_o, 1e-6), len(texts) / max(cpu_t, 1e-6)
        e_p = sum(distance(bare(text), bare(plain[i][0])) for i, text in enumerate(texts)) if plain else 0
        plain_errors += e_p
        print("%-22s %7.2f%% %7.2f%% %8.2f%% %9.1f %9.2f %6.1fx %6d %6d %6d%s" %
              (tag, 100.0 * e_o / n, 100.0 * e_b / n, 100.0 * e_t / n, lo, lt, lo / lt, m, s, u,
               " %8.2f%%" % (100.0 * e_p / n) if plain else ""))
        for k, v in enumerate((e_o, e_b, e_t, n, cpu_o, cpu_t, m, s, u)):
            totals[k] += v
    e_o, e_b, e_t, n, cpu_o, cpu_t, m, s, u = totals
    lines = len(texts) * len(results)
    print("%-22s %7.2f%% %7.2f%% %8.2f%% %9.1f %9.2f %6.1fx %6d %6d %6d%s" %
          ("all", 100.0 * e_o / n, 100.0 * e_b / n, 100.0 * e_t / n, lines / cpu_o, lines / cpu_t,
           cpu_t / cpu_o, m, s, u, " %8.2f%%" % (100.0 * plain_errors / n) if no_detail else ""))

    if a.pen:
        penstream, penreplay = tool("tools/penstream/tvo-penstream"), tool("tools/penreplay/tvo-penreplay")
        folder = os.path.join(work, "pen")
        os.makedirs(folder, exist_ok=True)
        images, truths = [], []
        for i, text in enumerate(texts[: a.passes]):
            base = os.path.join(folder, "pass%04d" % i)
            made = subprocess.run([penstream, "--font", FACES[0][1], "--face", "1", "--size", "40", "--text", text,
                                   "--seed", str(a.seed * 1000 + i), "--out", base + ".stream", "--skew", "1.5",
                                   "--jitter", "0.6", "--noise", "0.06"], capture_output=True)
            if made.returncode == 0:
                subprocess.run([penreplay, "--quiet", "--image", base, base + ".stream"], capture_output=True)
            if os.path.exists(base + "-0.bmp"):
                images.append(base + "-0.bmp")
                truths.append(text)
        if images:
            ours, _ = read_ours(host, with_phrases, images, os.path.join(work, "pen.ours"))
            theirs, _ = read_tesseract(images, os.path.join(work, "pen.tess"))
            n = sum(len(bare(t)) for t in truths)
            print("pen passes: %d of %d delivered; CER ours %.2f%%, tesseract %.2f%%" %
                  (len(images), min(a.passes, len(texts)),
                   100.0 * sum(distance(bare(t), bare(o[0])) for t, o in zip(truths, ours)) / n,
                   100.0 * sum(distance(bare(t), bare(r)) for t, r in zip(truths, theirs)) / n))
        else:
            print("pen passes: none delivered")
    if not a.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
