#!/usr/bin/env python3
"""Makes seeds of the Japanese line fuzz target from rendered lines: vertical
numeral lines turned either way and lines with broken and touching
characters, so that the final check's rules run on real readings.

  make_seeds.py LINERENDER FONT OUT_FOLDER [SECOND_FONT]

LINERENDER is the tvo-linerender program, FONT a face the model was not
trained on (Noto Serif CJK JP), SECOND_FONT another such face (VL Gothic;
FONT when not given) for the lines of the evaluation families drawn in it.
Besides the rule fixtures, one line of each evaluation family: manual-page
prose with Latin names, digits and punctuation, clean and degraded;
vertical address, postal and telephone lines in both turns. Each seed is the target's input: the image
size, an even byte (1 bit a pixel), the orientation, rotated 0, the character-set word
0x04F0, the extended set 1, the character boxes and the image's bits."""
import os
import struct
import subprocess
import sys
import tempfile

LINES = [
    ("vertical_telephone_ccw", "電話（〇三）三二一四", ["--vertical", "--turn", "ccw"], 1),
    ("vertical_telephone_cw", "電話（〇三）三二一四", ["--vertical", "--turn", "cw"], 3),
    ("vertical_postal_ccw", "〒一二三番四号", ["--vertical", "--turn", "ccw"], 1),
    ("horizontal_broken", "東京都千代田区", ["--break-rate", "0.6", "--erode", "1"], 0),
    ("horizontal_touching", "カタカナとひらがな", ["--tracking", "-3"], 0),
]
# One line of each family of the evaluation set, drawn in the second face
# when the last field is 1.
FAMILY_LINES = [
    ("family_prose_clean", "ソケットアドレスを返す。get", [], 0, 1),
    ("family_prose_latin", "プログラムはcc-lで行に分けたのは、", [], 0, 0),
    ("family_prose_degraded", "表記(ビット数、たとえば2",
     ["--rotate", "1.5", "--blur", "0.8", "--threshold", "0.5", "--noise", "0.08", "--seed", "83"], 0, 1),
    ("family_address_cw", "新潟県名古屋市本町一番二十四号", ["--vertical", "--turn", "cw"], 3, 1),
    ("family_postal_ccw", "〒066-1143福岡県千葉市", ["--vertical", "--turn", "ccw"], 1, 0),
    ("family_telephone_cw", "電話(三0)六二六四-二四三四", ["--vertical", "--turn", "cw"], 3, 1),
    ("family_telephone_degraded_ccw", "電話(0一)二三三七-二七五六",
     ["--vertical", "--turn", "ccw", "--break-rate", "0.3", "--erode", "-1", "--seed", "83"], 1, 0),
]


def seed(linerender, font, text, options, orientation, folder):
    bmp = os.path.join(folder, "line.bmp")
    boxes = os.path.join(folder, "boxes.txt")
    subprocess.run([linerender, "--font", font, "--size", "24", "--out", bmp, "--boxes", boxes] + options + [text],
                   check=True)
    data = open(bmp, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    rows = []
    for line in open(boxes, encoding="utf-8").read().splitlines()[1:]:
        fields = line.split("\t") if "\t" in line else line.split()
        left, bottom, right, top = (int(v) for v in fields[-4:])
        rows.append((left, top, right, bottom))
    # The segmentation hands the blocks over left to right.
    rows = sorted(rows)[:255]
    out = struct.pack("<HHBbBHBB", width, height, 0, orientation, 0, 0x04F0, 1, len(rows))
    for left, top, right, bottom in rows:
        out += struct.pack("<hhhh", left, top, right, bottom)
    return out + data[offset:]


def main():
    if len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    linerender, font, out = sys.argv[1:4]
    faces = (font, sys.argv[4] if len(sys.argv) == 5 else font)
    with tempfile.TemporaryDirectory() as folder:
        for name, text, options, orientation in LINES:
            with open(os.path.join(out, name), "wb") as f:
                f.write(seed(linerender, font, text, options, orientation, folder))
        for name, text, options, orientation, face in FAMILY_LINES:
            with open(os.path.join(out, name), "wb") as f:
                f.write(seed(linerender, faces[face], text, options, orientation, folder))


if __name__ == "__main__":
    main()
