#!/usr/bin/env python3
"""Makes seeds of the Japanese rules fuzz target from real line readings:
the lines of the evaluation families that the line target's seeds hold
(fuzz/kanjirec_line/make_seeds.py), rendered at 32 pixels, read along their
first path by the recognizer (tvo-cjkrec-host --first-path), and written as
line states: one block an entry of that path, its box scaled into the
target's ranges, its reading and distance; runs of several blocks are left
unread (code 0, distance 0xFFFF), so that the rules read them as merges.

  make_seeds.py LINERENDER HOST LIBRARY FONT SECOND_FONT OUT_FOLDER

LINERENDER is tvo-linerender, HOST tvo-cjkrec-host, LIBRARY libkanjirec.so
(its data files beside it), FONT and SECOND_FONT the held-out faces
(Noto Serif CJK JP, VL Gothic). A seed is named as the line seed it comes
from (family_...)."""
import os
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kanjirec_line"))
import make_seeds as line_seeds  # noqa: E402

SIZE = "32"
# The target's ranges: box widths 1-40, heights 1-48, bottoms 0-15, gaps
# -11 to 11, sizes below 64, at most 40 boxes.
MAX_W, MAX_H, MAX_BOTTOM, MAX_GAP, MAX_BOXES = 40, 48, 15, 11, 40
ROW = re.compile(r"^(\S+) \((-?\d+),(-?\d+)\)-\((-?\d+),(-?\d+)\)((?: \S+ \d+)*)( rejected)?$")


def stored(ch):
    """The reader's code of a character: ASCII as itself, a Shift-JIS pair
    with its lead byte low."""
    if ch == "?":
        return 0
    raw = ch.encode("cp932")
    return raw[0] if len(raw) == 1 else raw[0] | raw[1] << 8


def read_path(host, library, bmp, orientation):
    done = subprocess.run([host, library, "--bmp", bmp, "--orient", str(orientation), "--first-path"],
                          capture_output=True, text=True, check=True)
    entries = []
    for line in done.stdout.split("\n")[1:]:
        m = ROW.match(line)
        if not m:
            continue
        left, bottom, right, top = (int(m.group(k)) for k in range(2, 6))
        pairs = m.group(6).split()
        code, distance = (stored(pairs[0]), int(pairs[1])) if pairs else (0, 0xFFFF)
        entries.append((left, bottom, right, top, code, distance))
    return sorted(entries)[:MAX_BOXES]


def state(entries, orientation):
    widths = [e[2] - e[0] + 1 for e in entries]
    heights = [e[3] - e[1] + 1 for e in entries]
    scale = min(1.0, MAX_W / max(widths), MAX_H / max(heights))
    low = min(e[1] for e in entries)
    squares = sorted(max(w, h) for w, h in zip(widths, heights))
    size = int(squares[len(squares) // 2] * scale)
    out = struct.pack("<BBBBBB", orientation, len(entries) - 1, size % 64, size % 64, size % 64, size % 64)
    for k, e in enumerate(entries):
        w = max(1, min(MAX_W, int(round(widths[k] * scale))))
        h = max(1, min(MAX_H, int(round(heights[k] * scale))))
        bottom = min(MAX_BOTTOM, int((e[1] - low) * scale))
        gap = entries[k + 1][0] - e[2] - 1 if k + 1 < len(entries) else 0
        gap = max(-MAX_GAP, min(MAX_GAP, int(round(gap * scale))))
        out += struct.pack("<BBBb", w - 1, h - 1, bottom, gap)
    out += bytes([0] * len(entries))  # one block an entry of the first path
    for a, e in enumerate(entries):
        for b in range(a, min(len(entries), a + 6)):
            code, distance = (e[4], e[5]) if a == b else (0, 0xFFFF)
            out += struct.pack("<BHB", 0xF0, code, min(255, distance // 24))
    return out


def main():
    if len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    linerender, host, library, font, second, out = sys.argv[1:]
    faces = (font, second)
    with tempfile.TemporaryDirectory() as folder:
        bmp = os.path.join(folder, "line.bmp")
        for name, text, options, orientation, face in line_seeds.FAMILY_LINES:
            subprocess.run([linerender, "--font", faces[face], "--size", SIZE, "--margin", "8", "--out", bmp] +
                           options + ["--", text], check=True, stdout=subprocess.DEVNULL)
            entries = read_path(host, library, bmp, orientation)
            if not entries:
                sys.exit("%s: %s: no characters read" % (sys.argv[0], name))
            with open(os.path.join(out, name), "wb") as f:
                f.write(state(entries, orientation))


if __name__ == "__main__":
    main()
