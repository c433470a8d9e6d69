#!/usr/bin/env python3
"""Draws the pictures of the object menu's picture items (PNG bitmaps) into resources/bitmaps.

Every picture is 64 x 40 on a silver ground (192, 192, 192), the colour the menu draws transparent:
  7000 shown (an open eye)               7001 hidden (the eye struck through)
  7002 switched on (a green disc)        7014 switched off (a red ring)
  7060 locked (a closed padlock)         7061 released (an open padlock)
  9184 index colour (a palette grid)     9180 RGB colour (three bands)
  10185 a joint destroyed (two links and a cross)
  the same changes made during a run, with an orange run mark at the top right:
  11050/11052 force element on/off, 11088/11090 motion on/off, 10193/10195 event on/off,
  9640/9642 actuator on/off, 10183/10181 joint locked/released
  11274..11278 display steps auto, 1, 10, 100, 1000: a curve through four points drawn that finely, and
  the step written under it
Run it again after changing a picture; the files it writes are kept in the repository."""
import math
import os
import struct
import zlib

WIDTH, HEIGHT = 64, 40
SILVER = (192, 192, 192)
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "bitmaps")

DARK = (30, 30, 30)
RED = (210, 0, 0)
GREEN = (0, 150, 0)
BLUE = (0, 60, 200)
ORANGE = (240, 140, 0)
WHITE = (255, 255, 255)


def png(pixels):
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def canvas():
    return [[SILVER for _ in range(WIDTH)] for _ in range(HEIGHT)]


def put(p, x, y, colour):
    if 0 <= x < WIDTH and 0 <= y < HEIGHT:
        p[y][x] = colour


def fill(p, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            put(p, x, y, colour)


def disc(p, cx, cy, r, colour, inner=-1.0):
    for y in range(HEIGHT):
        for x in range(WIDTH):
            d = math.hypot(x - cx, y - cy)
            if inner < d <= r:
                put(p, x, y, colour)


def segment(p, x0, y0, x1, y1, colour, width=2.0):
    length = math.hypot(x1 - x0, y1 - y0) or 1.0
    for y in range(HEIGHT):
        for x in range(WIDTH):
            t = max(0.0, min(1.0, ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / (length * length)))
            if math.hypot(x - (x0 + t * (x1 - x0)), y - (y0 + t * (y1 - y0))) <= width / 2:
                put(p, x, y, colour)


def polyline(p, points, colour, width=2.0):
    for a, b in zip(points, points[1:]):
        segment(p, a[0], a[1], b[0], b[1], colour, width)


def eye(p):
    for y in range(HEIGHT):
        for x in range(WIDTH):
            u, v = (x - 32) / 22.0, (y - 20) / 11.0
            d = u * u + v * v
            if 0.78 <= d <= 1.0:
                put(p, x, y, DARK)
            elif d < 0.78:
                put(p, x, y, WHITE)
    disc(p, 32, 20, 6, BLUE)
    disc(p, 32, 20, 2.5, DARK)


def padlock(p, open_):
    fill(p, 20, 18, 44, 35, DARK)
    fill(p, 22, 20, 42, 33, (220, 180, 40))
    fill(p, 31, 24, 33, 29, DARK)
    shift = 8 if open_ else 0
    for y in range(4, 19):
        for x in range(WIDTH):
            d = math.hypot(x - 32 - shift, y - 13)
            if 6 <= d <= 9 and y <= 13:
                put(p, x, y, DARK)
    fill(p, 23 + shift, 13, 26 + shift, 18 - (5 if open_ else 0), DARK)
    fill(p, 38 + shift, 13, 41 + shift, 18, DARK)


def run_mark(p):
    for y in range(2, 13):
        half = (y - 2) if y <= 7 else (12 - y)
        for x in range(54, 54 + half + 1):
            put(p, x, y, ORANGE)


# A 3 x 5 font for the step labels.
GLYPHS = {
    "0": ["111", "101", "101", "101", "111"],
    "1": ["010", "110", "010", "010", "111"],
    "A": ["010", "101", "111", "101", "101"],
}


def text(p, label, y, colour, scale=2):
    width = len(label) * 4 * scale - scale
    x = (WIDTH - width) // 2
    for ch in label:
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    fill(p, x + col * scale, y + row * scale, x + col * scale + scale - 1, y + row * scale + scale - 1,
                         colour)
        x += 4 * scale


def step_picture(samples, label):
    p = canvas()
    # A smooth curve through four points (a sine), drawn through samples points; None draws it smooth.
    count = samples or 60
    points = [(6 + 52 * i / (count - 1), 14 - 9 * math.sin(2 * math.pi * i / (count - 1))) for i in range(count)]
    polyline(p, points, BLUE)
    for i in range(4):
        disc(p, 6 + 52 * i / 3, 14 - 9 * math.sin(2 * math.pi * i / 3), 2, DARK)
    text(p, label, 28, DARK)
    return p


def write(ident, pixels):
    with open(os.path.join(OUT, f"{ident}.png"), "wb") as f:
        f.write(png(pixels))


def main():
    os.makedirs(OUT, exist_ok=True)
    shown = canvas()
    eye(shown)
    hidden = canvas()
    eye(hidden)
    segment(hidden, 12, 36, 52, 4, RED, 3)
    on = canvas()
    disc(on, 32, 20, 15, GREEN)
    fill(on, 31, 10, 33, 30, WHITE)
    off = canvas()
    disc(off, 32, 20, 15, RED, 10)
    locked = canvas()
    padlock(locked, False)
    released = canvas()
    padlock(released, True)
    index = canvas()
    colours = [(200, 0, 0), (0, 160, 0), (0, 0, 200), (220, 200, 0), (0, 180, 180), (180, 0, 180), WHITE, DARK]
    for i, c in enumerate(colours):
        x, y = 12 + (i % 4) * 10, 10 + (i // 4) * 10
        fill(index, x, y, x + 8, y + 8, DARK)
        fill(index, x + 1, y + 1, x + 7, y + 7, c)
    rgb = canvas()
    for i, c in enumerate([(220, 0, 0), (0, 170, 0), (0, 0, 220)]):
        fill(rgb, 14, 8 + i * 8, 50, 14 + i * 8, c)
    destroyed = canvas()
    disc(destroyed, 20, 20, 8, DARK, 5)
    disc(destroyed, 44, 20, 8, DARK, 5)
    segment(destroyed, 22, 8, 42, 32, RED, 3)
    segment(destroyed, 42, 8, 22, 32, RED, 3)
    for ident, picture in ((7000, shown), (7001, hidden), (7002, on), (7014, off), (7060, locked), (7061, released),
                           (9184, index), (9180, rgb), (10185, destroyed)):
        write(ident, picture)
    for on_id, off_id in ((11050, 11052), (11088, 11090), (10193, 10195), (9640, 9642)):
        for ident, base in ((on_id, on), (off_id, off)):
            picture = [row[:] for row in base]
            run_mark(picture)
            write(ident, picture)
    for ident, base in ((10183, locked), (10181, released)):
        picture = [row[:] for row in base]
        run_mark(picture)
        write(ident, picture)
    for ident, samples, label in ((11274, None, "A"), (11275, 4, "1"), (11276, 10, "10"), (11277, 100, "100"),
                                  (11278, 1000, "1000")):
        write(ident, step_picture(samples, label))


if __name__ == "__main__":
    main()
