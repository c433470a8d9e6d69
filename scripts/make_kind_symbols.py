#!/usr/bin/env python3
"""Writes the strips of the kind symbols of joints and force elements (resources/bitmaps/104, 105, 107,
108.png): one 40 x 40 cell per sub-kind in the order of the 3-D view's kind-icon table. Black is the key
colour (transparent in the view). Each cell has a frame in a colour of its own and a disc (filled in the
first strips, a ring in the second ones) with a bar whose angle also follows the cell."""
import colorsys
import math
import os
import struct
import zlib

SIDE = 40
STRIPS = {104: (29, True), 107: (29, False), 105: (31, True), 108: (31, False)}


def cell_colours(i, n, joint):
    h = (i / n + (0.0 if joint else 0.5)) % 1.0
    frame = tuple(int(round(255 * c)) for c in colorsys.hsv_to_rgb(h, 0.85, 0.95))
    disc = tuple(int(round(255 * c)) for c in colorsys.hsv_to_rgb(h, 0.35, 1.0))
    return frame, disc


def draw_cell(i, n, joint, filled):
    frame, disc = cell_colours(i, n, joint)
    px = [[(0, 0, 0)] * SIDE for _ in range(SIDE)]
    for y in range(SIDE):
        for x in range(SIDE):
            if 2 <= x <= 37 and 2 <= y <= 37 and (x <= 4 or x >= 35 or y <= 4 or y >= 35):
                px[y][x] = frame
            d = math.hypot(x - 19.5, y - 19.5)
            if (d <= 10 if filled else 8 <= d <= 10):
                px[y][x] = disc
    a = math.pi * i / n
    for t in range(-9, 10):
        x, y = int(round(19.5 + t * math.cos(a))), int(round(19.5 + t * math.sin(a)))
        px[y][x] = frame
    return px


def write_png(path, rows):
    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "bitmaps")
    for bid, (n, filled) in STRIPS.items():
        cells = [draw_cell(i, n, bid in (104, 107), filled) for i in range(n)]
        rows = [sum((cells[i][y] for i in range(n)), []) for y in range(SIDE)]
        write_png(os.path.join(folder, f"{bid}.png"), rows)


if __name__ == "__main__":
    main()
