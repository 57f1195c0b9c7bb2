#!/usr/bin/env python3
"""Writes the seed inputs of hanzirec_line_fuzz into corpus/ (run from this folder)."""
import struct


def seed(width, height, orientation, rotated, gb, boxes, ink, bits8=False, charset=0x03D0):
    head = struct.pack('<HHBBBHBBB', width, height, 1 if bits8 else 0, orientation, rotated, charset, 1, 1, gb)
    head += struct.pack('<B', len(boxes))
    for left, top, right, bottom in boxes:
        head += struct.pack('<hhhh', left, top, right, bottom)
    row = (width + 31) // 32 * 4
    bits = bytearray([0xFF] * (row * height))
    for left, top, right, bottom in ink:
        for y in range(bottom, top + 1):
            for x in range(left, right + 1):
                bits[y * row + x // 8] &= ~(0x80 >> (x % 8)) & 0xFF
    return head + bytes(bits)


square = [(4 + 36 * i, 34, 33 + 36 * i, 5) for i in range(5)]
seeds = {
    'gb_horizontal': seed(190, 40, 0, 0, 1, square, square),
    'big5_horizontal': seed(190, 40, 0, 0, 0, square, square),
    'gb_vertical_ccw': seed(190, 40, 1, 0, 1, square, square),
    'big5_vertical_cw': seed(190, 40, 3, 0, 0, square, square),
    'gb_rotated': seed(190, 40, 0, 1, 1, square, square),
    'boxes_outside': seed(60, 20, 0, 0, 1, [(-30, 500, 400, -9), (50, 10, 40, 30)], []),
    'grey_header': seed(60, 20, 0, 0, 0, square[:2], [], bits8=True),
    'pieces_and_dashes': seed(190, 40, 0, 0, 1, [(4, 34, 10, 5), (14, 34, 20, 5), (30, 20, 60, 18), (64, 20, 70, 18),
                                                   (80, 34, 109, 5)],
                              [(4, 34, 10, 5), (14, 34, 20, 5), (30, 20, 60, 18), (64, 20, 70, 18), (80, 34, 109, 5)]),
    'both_sets_asked': seed(190, 40, 0, 0, 1, square, square, charset=0x03F0),
}
for name, data in seeds.items():
    with open('corpus/' + name, 'wb') as f:
        f.write(data)
