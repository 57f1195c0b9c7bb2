#!/usr/bin/env python3
"""The Latin-line detector beside Tesseract's script detection on the same lines.

Renders --lines seeded lines with tvo-linerender, half Latin text (DejaVu,
Liberation and FreeFont faces) and half CJK text (Chinese, Japanese and
Korean faces of Noto CJK), at 24 to 48 pixels, half of them clean and half
degraded (blur, noise, thinned or thickened strokes, a slight turn, broken
glyphs). Each line is read by EngDetect of liblatindetect.so (called in this
process) and by `tesseract IMG - --psm 0` (orientation and script detection,
OMP_THREAD_LIMIT=1); an answer other than the line's kind, and a line OSD
cannot decide, count as wrong. OSD skips lines of fewer than 50 characters
by default, so it also runs with min_characters_to_try=5, its best chance
on single lines. Speeds are lines per second of processor time
(user and system; Tesseract's includes its start, one process a line).

It also times the segmentation's kernel switches: TestSegment of
libglyphcut.so in the same folder called on a small line with the English
set, then alternately the English and the Greek set (each call closes one
real build and loads and starts the other), medians in milliseconds.

usage: latindetect_compare.py --render TVO-LINERENDER --lib DIR [--lines 400] [--seed 7] [--work DIR]
"""

import argparse
import ctypes
import os
import random
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

LATIN_FONTS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSans.ttf", "/usr/share/fonts/truetype/freefont/FreeSerif.ttf",
    "/usr/share/fonts/truetype/freefont/FreeMono.ttf",
]
# Noto CJK collections: faces 0 Japanese, 1 Korean, 2 simplified Chinese, 3 traditional Chinese.
CJK_FONTS = ["/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
             "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"]
WORDS = ("the quick brown fox jumps over lazy dog reading pen scanner line text word letters small large "
         "Paris Berlin March 2024 hello world number 42 open file save page book light water house garden "
         "information translation dictionary example minimum quality").split()
CHINESE = "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常提感金何更反合放做系计或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接它许八特觉望直服毛林题建南度统色字请交爱让认算论百吃义科怎元社术结六功指思非流每青管夫连远资队跟带花快条院变联言权往展该领传近留红治决周保达办运武半候七必城父强步完革深区即求品士转量空甚众技轻程告江语英基派满式李息写呢识极令黄德收脸钱党倒未持取设始版双历越史商千片容研像找友孩站广改议形委早房音火际则首单据导影失拿网香似斯专石若兵弟谁校读志飞观争究包组造落视济喜离虽坏兴"
KANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをんアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
HANGUL = "가나다라마바사아자차카타파하고노도로모보소오조초코토포호구누두루무부수우주추쿠투푸후그느드르므브스으즈츠크트프흐기니디리미비시이지치키티피히한국어대학교사람시간문제생각회사정부경제사회세계"


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def latin_text(rng):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 5)))


def cjk_text(rng, kind):
    n = rng.randint(4, 10)
    if kind == "zh":
        return "".join(rng.choice(CHINESE) for _ in range(n))
    if kind == "ja":
        return "".join(rng.choice(KANA if rng.random() < 0.6 else CHINESE) for _ in range(n))
    return "".join(rng.choice(HANGUL) for _ in range(n))


def degradation(rng):
    choice = rng.randrange(5)
    if choice == 0:
        return ["--blur", f"{rng.uniform(0.5, 1.0):.2f}"]
    if choice == 1:
        return ["--noise", f"{rng.uniform(0.05, 0.15):.2f}"]
    if choice == 2:
        return ["--erode", str(rng.choice([-1, 1]))]
    if choice == 3:
        return ["--rotate", f"{rng.uniform(-1.5, 1.5):.2f}"]
    return ["--break-rate", "0.2"]


def render_lines(render, work, count, seed):
    rng = random.Random(seed)
    lines = []
    for i in range(count):
        latin = i % 2 == 0
        size = rng.randint(24, 48)
        degraded = (i // 2) % 2 == 1
        if latin:
            font, face, text, kind = rng.choice(LATIN_FONTS), 0, latin_text(rng), "latin"
        else:
            kind = rng.choice(["zh", "ja", "ko"])
            font = rng.choice(CJK_FONTS)
            face = {"ja": 0, "ko": 1, "zh": rng.choice([2, 3])}[kind]
            text = cjk_text(rng, kind)
        path = os.path.join(work, f"line{i:04d}.bmp")
        command = [render, "--font", font, "--face", str(face), "--size", str(size), "-o", path, text]
        if degraded:
            command[1:1] = degradation(rng)
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        lines.append({"path": path, "latin": latin, "kind": kind, "font": os.path.basename(font), "size": size,
                      "degraded": degraded})
    return lines


class EngDetectImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int16), ("height", ctypes.c_int16), ("bits", ctypes.c_void_p)]


def read_bmp_bits(path):
    """The 1-bit rows of a BMP file as EngDetect takes them (0 bits ink)."""
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    header_size, width, height, _, bits = struct.unpack_from("<IiiHH", data, 14)
    if bits != 1:
        sys.exit(f"{path}: not a 1-bit BMP")
    palette = data[14 + header_size:14 + header_size + 8]
    row = (width + 31) // 32 * 4
    pixels = bytearray(data[offset:offset + row * abs(height)])
    if sum(palette[0:3]) > sum(palette[4:7]):  # the first entry is paper
        pixels = bytearray(b ^ 0xFF for b in pixels)
    return width, abs(height), ctypes.create_string_buffer(bytes(pixels), len(pixels))


def detect_all(lib, lines, rounds):
    detector = ctypes.CDLL(os.path.join(lib, "liblatindetect.so"), mode=os.RTLD_LOCAL)
    detector.EngDetect.restype = ctypes.c_int32
    detector.EngDetect.argtypes = [ctypes.POINTER(EngDetectImage)]
    images = []
    for line in lines:
        width, height, buffer = read_bmp_bits(line["path"])
        images.append((EngDetectImage(width, height, ctypes.cast(buffer, ctypes.c_void_p)), buffer))
    answers = [detector.EngDetect(ctypes.byref(image)) for image, _ in images]
    rates = []
    for _ in range(rounds):
        start = time.process_time()
        for image, _ in images:
            detector.EngDetect(ctypes.byref(image))
        rates.append(len(images) / (time.process_time() - start))
    detector.FreeMem_ENGDET()
    return answers, statistics.median(rates)


def osd_all(lines, extra):
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    answers = []
    before = children_cpu()
    for line in lines:
        run = subprocess.run(["tesseract", line["path"], "-", "--psm", "0"] + extra, env=env, capture_output=True,
                             text=True)
        script = None
        for text in (run.stdout + run.stderr).splitlines():
            if text.startswith("Script:"):
                script = text.split(":", 1)[1].strip()
        if script == "Latin":
            answers.append(1)
        elif script in ("Han", "Japanese", "Hangul", "Korean", "Katakana", "Hiragana"):
            answers.append(0)
        else:
            answers.append(None)  # undecided or another script
    return answers, len(lines) / (children_cpu() - before)


class Settings(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_uint16), ("direction", ctypes.c_uint8), ("reserved", ctypes.c_uint8),
                ("charset", ctypes.c_uint16), ("rotation", ctypes.c_uint16), ("alt", ctypes.c_uint16),
                ("reserved2", ctypes.c_uint16), ("extra", ctypes.c_uint16)]


class BitmapPtr(ctypes.Structure):
    _fields_ = [("header", ctypes.c_void_p), ("palette", ctypes.c_void_p), ("bits", ctypes.c_void_p)]


def switch_times(lib, calls):
    """Medians in ms of TestSegment with one set again and again, and alternating two real builds."""
    segment = ctypes.CDLL(os.path.join(lib, "libglyphcut.so"), mode=os.RTLD_LOCAL)
    segment.TestSegment.restype = ctypes.c_uint32
    header = ctypes.create_string_buffer(struct.pack("<IiiHHIIiiII", 40, 32, 8, 1, 1, 0, 32, 0, 0, 2, 0), 40)
    palette = ctypes.create_string_buffer(bytes([0, 0, 0, 0, 255, 255, 255, 0]), 8)
    bits = ctypes.create_string_buffer(b"\xff" * 32, 32)
    record = BitmapPtr(ctypes.cast(header, ctypes.c_void_p), ctypes.cast(palette, ctypes.c_void_p),
                       ctypes.cast(bits, ctypes.c_void_p))
    pointer = ctypes.pointer(record)
    blocks = ctypes.create_string_buffer(64)  # an empty block list: only the loading runs
    layout = ctypes.c_uint8(19)
    settings = Settings()

    def call(charset):
        settings.charset = charset
        layout.value = 19
        start = time.perf_counter()
        segment.TestSegment(ctypes.byref(pointer), blocks, ctypes.byref(settings), None, ctypes.byref(layout),
                            ctypes.c_int16(0))
        return (time.perf_counter() - start) * 1000

    # The segmenters are not built: each call ends with a refusal on standard error.
    saved = os.dup(2)
    with open(os.devnull, "w") as null:
        os.dup2(null.fileno(), 2)
        try:
            call(0x0640)
            same = statistics.median(call(0x0640) for _ in range(calls))
            switches = statistics.median(call(0x1A00 if i % 2 == 0 else 0x0640) for i in range(calls))
        finally:
            os.dup2(saved, 2)
            os.close(saved)
    return same, switches


def score(answers, lines, want_latin):
    picked = [a for a, line in zip(answers, lines) if line["latin"] == want_latin]
    right = sum(1 for a in picked if a == (1 if want_latin else 0))
    return right, len(picked)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--render", required=True, help="the tvo-linerender program")
    parser.add_argument("--lib", required=True, help="the folder of liblatindetect.so and libglyphcut.so")
    parser.add_argument("--lines", type=int, default=400, help="lines to render (default: 400)")
    parser.add_argument("--seed", type=int, default=7, help="the seed of the texts, fonts and damage (default: 7)")
    parser.add_argument("--rounds", type=int, default=5, help="timed rounds of EngDetect (default: 5)")
    parser.add_argument("--work", help="where the lines go (default: a temporary folder, removed)")
    args = parser.parse_args()
    if not shutil.which("tesseract"):
        sys.exit("latindetect_compare.py: tesseract is not installed (deps/bench.txt)")
    work = args.work or tempfile.mkdtemp(prefix="latindetect_compare_")
    try:
        os.makedirs(work, exist_ok=True)
        lines = render_lines(args.render, work, args.lines, args.seed)
        ours, our_rate = detect_all(args.lib, lines, args.rounds)
        theirs, their_rate = osd_all(lines, [])
        tuned, tuned_rate = osd_all(lines, ["-c", "min_characters_to_try=5"])
        same, switch = switch_times(args.lib, 41)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores; {len(lines)} lines, seed {args.seed}")
    readers = (("EngDetect", ours), ("tesseract --psm 0", theirs), ("  min. 5 characters", tuned))
    for name, answers in readers:
        latin, latin_n = score(answers, lines, True)
        cjk, cjk_n = score(answers, lines, False)
        print(f"{name:18s} Latin {latin}/{latin_n} ({100 * latin / latin_n:.1f} %), CJK {cjk}/{cjk_n} "
              f"({100 * cjk / cjk_n:.1f} %), all {latin + cjk}/{len(lines)}")
        for degraded in (False, True):
            sub = [line for line in lines if line["degraded"] == degraded]
            sub_answers = [a for a, line in zip(answers, lines) if line["degraded"] == degraded]
            right = sum(1 for a, line in zip(sub_answers, sub) if a == (1 if line["latin"] else 0))
            print(f"{'':18s}   {'degraded' if degraded else 'clean':8s} {right}/{len(sub)}")
        kinds = []
        for kind in ("latin", "zh", "ja", "ko"):
            sub = [a == (1 if line["latin"] else 0) for a, line in zip(answers, lines) if line["kind"] == kind]
            kinds.append(f"{kind} {sum(sub)}/{len(sub)}")
        print(f"{'':18s}   {', '.join(kinds)}")
    print(f"EngDetect {our_rate:10.1f} lines per second of processor time; tesseract --psm 0 {their_rate:.1f} "
          f"({our_rate / their_rate:.0f}x), with min. 5 characters {tuned_rate:.1f} ({our_rate / tuned_rate:.0f}x)")
    print(f"TestSegment: the same set again {same:.3f} ms, switching the English and the Greek build {switch:.3f} ms "
          "(medians)")
    missed = {}
    for a, line in zip(ours, lines):
        if a != (1 if line["latin"] else 0):
            key = (line["kind"], line["font"], "degraded" if line["degraded"] else "clean")
            missed.setdefault(key, []).append((line["size"], a))
    for key, sizes in sorted(missed.items()):
        print(f"EngDetect wrong: {key[0]} {key[1]} {key[2]}: sizes and answers {sorted(sizes)}")


if __name__ == "__main__":
    main()
