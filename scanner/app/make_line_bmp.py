#!/usr/bin/env python3
"""Writes an 8-bit grey line bitmap as the pen queues it, for lumenta's tests.

Usage: make_line_bmp.py WIDTH HEIGHT OUT.bmp

The rows (bottom first, padded to four bytes) hold a ramp (x * 13) & 255
over the row bytes, so every row differs from its neighbours.
"""
import struct
import sys

w, h, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rows = bytes(((x * 13) & 255) for x in range(h * ((w + 3) // 4 * 4)))
pal = b"".join(bytes([i, i, i, 0]) for i in range(256))
head = struct.pack("<2sIHHI", b"BM", 14 + 40 + 1024 + len(rows), 0, 0, 14 + 40 + 1024)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 11811, 11811, 0, 0)
with open(out, "wb") as f:
    f.write(head + info + pal + rows)
