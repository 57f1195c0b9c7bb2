#!/usr/bin/env python3
"""Draws the scanner's button icons as 32x32 PNG files in this folder.

Each icon is a rounded tile of its own colour with a simple white mark; the
PNG writer is the standard library's zlib, so nothing else is needed.
Usage: make_icons.py [FOLDER]
"""
import math
import os
import struct
import sys
import zlib

SIZE = 32


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(sum(row, ())) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def tile(colour, mark):
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            # Rounded square with a 6-pixel corner radius.
            cx = min(max(x, 6), SIZE - 7)
            cy = min(max(y, 6), SIZE - 7)
            inside = math.hypot(x - cx, y - cy) <= 6.5
            if not inside:
                row.append((0, 0, 0, 0))
            elif mark(x, y):
                row.append((255, 255, 255, 255))
            else:
                row.append(colour + (255,))
        pixels.append(row)
    return pixels


def ring(x, y):
    return 7 <= math.hypot(x - 15.5, y - 15.5) <= 10


def letter_i(x, y):
    return (14 <= x <= 17 and 13 <= y <= 24) or (14 <= x <= 17 and 8 <= y <= 10)


def text_lines(x, y):
    return 8 <= x <= 23 and y in (9, 10, 14, 15, 19, 20, 24)


def picture(x, y):
    frame = 7 <= x <= 24 and 8 <= y <= 23 and (x in (7, 24) or y in (8, 23))
    hill = 8 <= x <= 23 and y >= 22 - abs(x - 15) and y <= 22
    return frame or hill


def gear(x, y):
    r = math.hypot(x - 15.5, y - 15.5)
    teeth = (math.atan2(y - 15.5, x - 15.5) * 8 / math.pi) % 2 < 1
    return 4 <= r <= 8 or (8 < r <= 11 and teeth)


def globe(x, y):
    r = math.hypot(x - 15.5, y - 15.5)
    return r <= 10 and (abs(r - 10) < 1 or abs(x - 15.5) < 1 or abs(y - 15.5) < 1 or abs(math.hypot((x - 15.5) * 2, y - 15.5) - 10) < 1.2)


def cross(x, y):
    return 7 <= x <= 24 and (abs(x - y) <= 1 or abs(x + y - 31) <= 1) and 7 <= y <= 24


def eye(x, y):
    return abs(math.hypot((x - 15.5) / 1.6, y - 15.5) - 6) < 1 or math.hypot(x - 15.5, y - 15.5) <= 2.5


ICONS = {
    "ProgramIcon.png": ((40, 90, 170), ring),
    "LUAbout.png": ((60, 120, 200), letter_i),
    "LUScanToText.png": ((30, 140, 90), text_lines),
    "LUScanToPict.png": ((200, 120, 30), picture),
    "LUSetting.png": ((110, 110, 120), gear),
    "LUTransWeb.png": ((20, 120, 160), globe),
    "LUTransWebClose.png": ((170, 50, 50), cross),
    "LUOrg_image.png": ((120, 70, 160), eye),
    "LUOrg_image_Close.png": ((150, 40, 90), cross),
    # The maker's logo in the About window and the product picture of the
    # tool window.
    "LUMakerLogo.png": ((230, 150, 20), ring),
    "LumentaPic.png": ((40, 90, 170), text_lines),
    # The settings' pictures of the scan directions and of the hands.
    "GBLeft2Right.png": ((30, 140, 90), text_lines),
    "GBVertical.png": ((30, 140, 90), letter_i),
    "Right Hand.png": ((110, 110, 120), ring),
    "Left Hand.png": ((110, 110, 120), eye),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, (colour, mark) in ICONS.items():
        png(os.path.join(folder, name), tile(colour, mark))


if __name__ == "__main__":
    main()
