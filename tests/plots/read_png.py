#!/usr/bin/env python3
"""Reads a PNG file on its own (zlib and the PNG filters, no imaging library) and checks its size and
sampled pixels: read_png.py FILE WIDTH HEIGHT [x,y,r,g,b ...]. A sample passes when a pixel of that colour
lies within one pixel of (x, y). Exit 0 when everything holds, 1 otherwise (with the reason)."""
import struct
import sys
import zlib


def read(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG")
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                sys.exit("unexpected PNG kind %d/%d" % (depth, colour))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prior = [], bytearray(stride)
    for y in range(height):
        at = y * (stride + 1)
        f, row = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        for i in range(stride):
            a = row[i - channels] if i >= channels else 0
            b = prior[i]
            c = prior[i - channels] if i >= channels else 0
            if f == 1:
                row[i] = (row[i] + a) & 255
            elif f == 2:
                row[i] = (row[i] + b) & 255
            elif f == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(row)
        prior = row
    return width, height, channels, rows


def main():
    path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    width, height, channels, rows = read(path)
    if (width, height) != (w, h):
        sys.exit("size %dx%d, not %dx%d" % (width, height, w, h))
    for sample in sys.argv[4:]:
        x, y, r, g, b = (int(v) for v in sample.split(","))
        hit = any(
            0 <= y + dy < height and 0 <= x + dx < width and
            tuple(rows[y + dy][(x + dx) * channels:(x + dx) * channels + 3]) == (r, g, b)
            for dy in (-1, 0, 1) for dx in (-1, 0, 1))
        if not hit:
            sys.exit("no pixel %d,%d,%d near %d,%d" % (r, g, b, x, y))


main()
