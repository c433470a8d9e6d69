#!/usr/bin/env python3
"""Reads a placeable Windows metafile on its own, from the format's published layout, and checks it:
read_wmf.py FILE WIDTH HEIGHT UNITS_PER_INCH [line:x,y,r,g,b ...] [text:STRING ...].
The placeable header must carry the key, the bounding box 0,0..WIDTH,HEIGHT, the units per inch and a
checksum that makes the exclusive or of its eleven words zero; the metafile header's size must be the
records' size and the last record the end record. A line sample passes when a line or polyline drawn
with a pen of that colour has a point within 3 units of (x, y); a text sample when a TEXTOUT writes
that string. Exit 0 when everything holds, 1 otherwise (with the reason)."""
import struct
import sys


def main():
    path, w, h, upi = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    data = open(path, "rb").read()
    words = struct.unpack("<11H", data[:22])
    key, _, left, top, right, bottom, inch = struct.unpack("<IHhhhhH", data[:16])
    if key != 0x9AC6CDD7:
        sys.exit("no placeable key")
    x = 0
    for v in words:
        x ^= v
    if x != 0:
        sys.exit("placeable checksum wrong")
    if (left, top, right, bottom, inch) != (0, 0, w, h, upi):
        sys.exit("placeable box %s, not %s" % ((left, top, right, bottom, inch), (0, 0, w, h, upi)))
    kind, header_words, version, size, objects, max_record, _ = struct.unpack("<HHHIHIH", data[22:40])
    if header_words != 9 or size * 2 != len(data) - 22:
        sys.exit("metafile size %d words, file holds %d" % (size, (len(data) - 22) // 2))
    pos, table, pen = 40, {}, (0, 0, 0)
    points, texts, last = [], [], None
    while pos < len(data):
        rsize, func = struct.unpack("<IH", data[pos:pos + 6])
        if rsize < 3:
            sys.exit("record of %d words" % rsize)
        params = data[pos + 6:pos + 2 * rsize]
        last = func
        if func == 0x02FA:  # CREATEPENINDIRECT: style, width x, width y, colour
            colour = struct.unpack("<I", params[6:10])[0]
            obj = ("pen", (colour & 255, (colour >> 8) & 255, (colour >> 16) & 255))
            free = 0
            while free in table:
                free += 1
            table[free] = obj
        elif func in (0x02FC, 0x02FB):  # brush, font
            free = 0
            while free in table:
                free += 1
            table[free] = ("other", None)
        elif func == 0x012D:  # SELECTOBJECT
            obj = table[struct.unpack("<H", params[:2])[0]]
            if obj[0] == "pen":
                pen = obj[1]
        elif func == 0x01F0:  # DELETEOBJECT
            del table[struct.unpack("<H", params[:2])[0]]
        elif func == 0x0325:  # POLYLINE
            n = struct.unpack("<h", params[:2])[0]
            for i in range(n):
                px, py = struct.unpack("<hh", params[2 + 4 * i:6 + 4 * i])
                points.append((px, py, pen))
        elif func in (0x0214, 0x0213):  # MOVETO, LINETO: y, x
            py, px = struct.unpack("<hh", params[:4])
            points.append((px, py, pen))
        elif func == 0x0521:  # TEXTOUT: count, string, y, x
            n = struct.unpack("<h", params[:2])[0]
            texts.append(params[2:2 + n].decode("cp1251"))
        pos += 2 * rsize
    if last != 0:
        sys.exit("no end record")
    for sample in sys.argv[5:]:
        what, value = sample.split(":", 1)
        if what == "line":
            sx, sy, r, g, b = (int(v) for v in value.split(","))
            if not any(abs(px - sx) <= 3 and abs(py - sy) <= 3 and c == (r, g, b) for px, py, c in points):
                sys.exit("no line point %d,%d,%d near %d,%d" % (r, g, b, sx, sy))
        elif value.strip() not in (t.strip() for t in texts):
            sys.exit("no text %r among %r" % (value, texts[:20]))


main()
