#!/usr/bin/env python3
"""Draws the object-type icons and their mark icons (32 x 32 PNG files) into resources/icons.

Type icons are a filled square of the kind's own colour in a dark frame on a clear ground; marks are laid
over or under them and each keeps to its own place, so that a picture composed of a type icon and marks
shows every mark:
  125 switched off: a red cross over the square      126 flag set: a green ground under the picture
  133 modified: an orange patch at the top left      132 comment: a yellow note at the bottom right
  6048 reached through a reference: a blue arrow at the bottom left
  107, 122, 123, 124, 5005 objects standing for others: grounds of their own colours
Run it again after changing a colour; the files it writes are kept in the repository."""
import colorsys
import os
import struct
import sys
import zlib

SIZE = 32
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "icons")
# Type codes whose kinds have an icon in the catalogue (every code 102..139, and the commands' codes).
TYPE_CODES = list(range(102, 140)) + [301, 302, 303, 304, 305]
TYPE_ICON_BASE = 7000


def png(pixels):
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def canvas():
    return [[(0, 0, 0, 0) for _ in range(SIZE)] for _ in range(SIZE)]


def fill(pixels, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            pixels[y][x] = colour + (255,)


def square(colour):
    p = canvas()
    fill(p, 6, 6, 25, 25, (40, 40, 40))
    fill(p, 8, 8, 23, 23, colour)
    return p


def write(name, pixels):
    with open(os.path.join(OUT, f"{name}.png"), "wb") as f:
        f.write(png(pixels))


def kind_colour(code):
    # Hues spread over the circle by the golden angle, kept away from the marks' pure red, green, blue.
    hue = (code * 0.381966) % 1.0
    r, g, b = colorsys.hsv_to_rgb(hue, 0.45, 0.80)
    return (int(r * 255), int(g * 255), int(b * 255))


def main():
    os.makedirs(OUT, exist_ok=True)
    fixed = {101: (128, 128, 128), 128: (150, 90, 200), 127: (60, 160, 160), 129: (140, 90, 40),
             130: (90, 90, 90), 135: (130, 130, 40), 6007: (200, 150, 110)}
    for ident, colour in fixed.items():
        write(ident, square(colour))
    for code in TYPE_CODES:
        write(TYPE_ICON_BASE + code, square(kind_colour(code)))
    off = canvas()
    for i in range(6, 26):
        for d in range(-2, 2):
            for x, y in ((i + d, i), (31 - i - d, i)):
                if 6 <= x <= 25:
                    off[y][x] = (220, 0, 0, 255)
    write(125, off)
    flag = canvas()
    fill(flag, 0, 0, 31, 31, (0, 170, 0))
    write(126, flag)
    modified = canvas()
    fill(modified, 0, 0, 9, 9, (255, 140, 0))
    write(133, modified)
    comment = canvas()
    fill(comment, 21, 21, 31, 31, (90, 70, 0))
    fill(comment, 22, 22, 31, 31, (255, 220, 0))
    write(132, comment)
    reached = canvas()
    fill(reached, 0, 22, 9, 31, (0, 80, 255))
    fill(reached, 2, 24, 7, 25, (255, 255, 255))
    fill(reached, 6, 24, 7, 29, (255, 255, 255))
    write(6048, reached)
    for ident, colour in {107: (170, 230, 240), 122: (240, 170, 200), 123: (200, 190, 240), 124: (210, 240, 150),
                          5005: (150, 170, 200)}.items():
        ground = canvas()
        fill(ground, 0, 0, 31, 31, colour)
        write(ident, ground)
    return 0


if __name__ == "__main__":
    sys.exit(main())
