#!/usr/bin/env python3
"""Reads a GIF, PCX or TIFF (LZW) file on its own, from the formats' published layouts, and checks its
kind, size and sampled pixels: read_picture.py FILE KIND WIDTH HEIGHT [x,y,r,g,b ...] with KIND one of
gif, pcx, tiff. A sample passes when a pixel of that colour lies within one pixel of (x, y). Exit 0 when
everything holds, 1 otherwise (with the reason)."""
import struct
import sys


def lzw_gif(data, min_size):
    """GIF's LZW: codes from the lowest bit up, the width growing when the table fills its codes."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, pos, bits, count = bytearray(), 0, 0, 0
    size, table, prev = min_size + 1, None, None

    def reset():
        return [bytes([i]) for i in range(clear)] + [b"", b""]

    table = reset()
    while True:
        while count < size:
            if pos >= len(data):
                return out
            bits |= data[pos] << count
            pos += 1
            count += 8
        code = bits & ((1 << size) - 1)
        bits >>= size
        count -= size
        if code == clear:
            table, size, prev = reset(), min_size + 1, None
            continue
        if code == end:
            return out
        if prev is None:
            entry = table[code]
        elif code < len(table):
            entry = table[code]
            table.append(prev + entry[:1])
        else:
            entry = prev + prev[:1]
            table.append(entry)
        out += entry
        prev = entry
        if len(table) == (1 << size) and size < 12:
            size += 1


def read_gif(data):
    if data[:6] not in (b"GIF87a", b"GIF89a"):
        sys.exit("not a GIF")
    width, height, flags = struct.unpack("<HHB", data[6:11])
    pos, palette = 13, []
    if flags & 0x80:
        n = 2 << (flags & 7)
        palette = [tuple(data[pos + 3 * i:pos + 3 * i + 3]) for i in range(n)]
        pos += 3 * n
    while data[pos] != 0x2C:
        if data[pos] == 0x21:  # an extension: skip its blocks
            pos += 2
            while data[pos]:
                pos += data[pos] + 1
            pos += 1
        else:
            sys.exit("unexpected GIF block %02x" % data[pos])
    pos += 10
    min_size = data[pos]
    pos += 1
    body = bytearray()
    while data[pos]:
        body += data[pos + 1:pos + 1 + data[pos]]
        pos += data[pos] + 1
    indices = lzw_gif(body, min_size)
    if len(indices) < width * height:
        sys.exit("GIF image data short: %d of %d" % (len(indices), width * height))
    rows = [[palette[indices[y * width + x]] for x in range(width)] for y in range(height)]
    return width, height, rows


def read_pcx(data):
    if data[0] != 0x0A or data[2] != 1:
        sys.exit("not a run-length PCX")
    bpp, xmin, ymin, xmax, ymax = data[3], *struct.unpack("<HHHH", data[4:12])
    planes, per_line = data[65], struct.unpack("<H", data[66:68])[0]
    if bpp != 8 or planes != 3:
        sys.exit("unexpected PCX kind %d bits x %d planes" % (bpp, planes))
    width, height = xmax - xmin + 1, ymax - ymin + 1
    raw, pos = bytearray(), 128
    need = per_line * planes * height
    while len(raw) < need and pos < len(data):
        b = data[pos]
        pos += 1
        if b >= 0xC0:
            raw += bytes([data[pos]]) * (b & 0x3F)
            pos += 1
        else:
            raw.append(b)
    rows = []
    for y in range(height):
        line = raw[y * per_line * 3:(y + 1) * per_line * 3]
        rows.append([(line[x], line[per_line + x], line[2 * per_line + x]) for x in range(width)])
    return width, height, rows


def lzw_tiff(data):
    """TIFF's LZW: codes from the highest bit down, the width growing one code early."""
    out, pos, bits, count = bytearray(), 0, 0, 0
    size, prev = 9, None
    table = [bytes([i]) for i in range(256)] + [b"", b""]
    while True:
        while count < size:
            if pos >= len(data):
                return out
            bits = (bits << 8) | data[pos]
            pos += 1
            count += 8
        code = (bits >> (count - size)) & ((1 << size) - 1)
        count -= size
        if code == 256:
            table, size, prev = table[:258], 9, None
            continue
        if code == 257:
            return out
        if prev is None:
            entry = table[code]
        elif code < len(table):
            entry = table[code]
            table.append(prev + entry[:1])
        else:
            entry = prev + prev[:1]
            table.append(entry)
        out += entry
        prev = entry
        if len(table) + 1 >= (1 << size) and size < 12:
            size += 1


def read_tiff(data):
    if data[:4] != b"II*\x00":
        sys.exit("not a little-endian TIFF")
    pos = struct.unpack("<I", data[4:8])[0]
    n = struct.unpack("<H", data[pos:pos + 2])[0]
    tags = {}
    for i in range(n):
        tag, kind, count, value = struct.unpack("<HHII", data[pos + 2 + 12 * i:pos + 14 + 12 * i])
        if kind == 3 and count == 1:
            value &= 0xFFFF
        tags[tag] = value
    width, height = tags[256], tags[257]
    if tags.get(259) != 5:
        sys.exit("TIFF compression %s, not LZW (5)" % tags.get(259))
    if tags.get(262) != 2 or tags.get(277) != 3:
        sys.exit("TIFF is not RGB")
    strip = data[tags[273]:tags[273] + tags[279]]
    raw = lzw_tiff(strip)
    if len(raw) < width * height * 3:
        sys.exit("TIFF strip short: %d of %d" % (len(raw), width * height * 3))
    rows = [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]
    return width, height, rows


def main():
    path, kind, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    data = open(path, "rb").read()
    width, height, rows = {"gif": read_gif, "pcx": read_pcx, "tiff": read_tiff}[kind](data)
    if (width, height) != (w, h):
        sys.exit("size %dx%d, not %dx%d" % (width, height, w, h))
    for sample in sys.argv[5:]:
        x, y, r, g, b = (int(v) for v in sample.split(","))
        hit = any(
            0 <= y + dy < height and 0 <= x + dx < width and rows[y + dy][x + dx] == (r, g, b)
            for dy in (-1, 0, 1) for dx in (-1, 0, 1))
        if not hit:
            sys.exit("no pixel %d,%d,%d near %d,%d" % (r, g, b, x, y))


main()
