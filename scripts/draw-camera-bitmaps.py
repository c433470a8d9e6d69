#!/usr/bin/env python3
"""Draws the pictures of the camera editor's buttons (RGBA) into resources/bitmaps: its field buttons
(80 x 80)

    9599  the node the camera sits on (its axes, the camera at their origin)
    9600  the vertical view angle (the camera's cone and the angle between its rays)
    8079  the turn about the node's X axis (the axis in red, a turning arrow about it)
    8080  the turn about the node's Y axis (green)
    8081  the turn about the node's Z axis (blue)
    8082  the frame's aspect (a frame with its width and height arrows)

and its OK and Cancel buttons (24 x 24):

    1416  OK (a green tick)
    1417  Cancel (a red cross)

Plain Python (no imaging library): each picture is sampled 4 x 4 times per pixel for smooth edges.
Run from the project root: python3 scripts/draw-camera-bitmaps.py
"""
import math
import os
import struct
import zlib

SIZE = 80
SUB = 4

RED = (210, 30, 30)
GREEN = (20, 150, 40)
BLUE = (30, 70, 220)
ORANGE = (240, 140, 0)
PURPLE = (140, 40, 170)
MAGENTA = (200, 0, 160)
GREY = (120, 120, 120)
DARK = (50, 50, 60)
PALE = (200, 225, 250)


class Picture:
    def __init__(self, size=SIZE):
        self.size = size
        self.shapes = []  # (inside(x, y) -> bool, colour), later ones drawn over earlier ones

    def add(self, inside, colour):
        self.shapes.append((inside, colour))

    def segment(self, a, b, width, colour):
        (ax, ay), (bx, by) = a, b
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy or 1e-9
        half = width / 2.0

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
            px, py = ax + t * dx - x, ay + t * dy - y
            return px * px + py * py <= half * half

        self.add(inside, colour)

    def polygon(self, points, colour):
        def inside(x, y):
            hit = False
            n = len(points)
            for i in range(n):
                (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
                if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                    hit = not hit
            return hit

        self.add(inside, colour)

    def disc(self, centre, radius, colour):
        cx, cy = centre
        self.add(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius, colour)

    def arrow(self, a, b, width, head, colour):
        """A shaft from a to b with a filled head at b."""
        (ax, ay), (bx, by) = a, b
        length = math.hypot(bx - ax, by - ay)
        ux, uy = (bx - ax) / length, (by - ay) / length
        base = (bx - ux * head, by - uy * head)
        self.segment(a, base, width, colour)
        self.polygon([(bx, by), (base[0] - uy * head * 0.55, base[1] + ux * head * 0.55),
                      (base[0] + uy * head * 0.55, base[1] - ux * head * 0.55)], colour)

    def ellipse_arc(self, centre, rx, ry, tilt, start, end, width, colour, head=7.0):
        """An arc of the ellipse (radii rx, ry, turned by tilt) from angle start to end, an arrow head at end."""
        cx, cy = centre
        steps = 40
        ct, st = math.cos(tilt), math.sin(tilt)

        def at(angle):
            x, y = rx * math.cos(angle), ry * math.sin(angle)
            return (cx + x * ct - y * st, cy + x * st + y * ct)

        points = [at(start + (end - start) * i / steps) for i in range(steps + 1)]
        for p, q in zip(points[:-2], points[1:-1]):
            self.segment(p, q, width, colour)
        self.arrow(points[-3], points[-1], width, head, colour)

    def camera(self, centre, scale=1.0):
        """A small camera seen from the side, its lens to the right."""
        cx, cy = centre
        w, h = 16 * scale, 11 * scale
        self.polygon([(cx - w / 2, cy - h / 2), (cx + w / 2, cy - h / 2), (cx + w / 2, cy + h / 2),
                      (cx - w / 2, cy + h / 2)], DARK)
        self.polygon([(cx + w / 2, cy), (cx + w / 2 + 7 * scale, cy - 5 * scale),
                      (cx + w / 2 + 7 * scale, cy + 5 * scale)], DARK)
        self.disc((cx - w / 4, cy - h / 2 - 3 * scale), 3 * scale, DARK)
        self.disc((cx + w / 6, cy - h / 2 - 3 * scale), 3 * scale, DARK)

    def letter(self, name, corner, size, colour):
        x, y = corner
        strokes = {
            "X": [((0, 0), (1, 1)), ((1, 0), (0, 1))],
            "Y": [((0, 0), (0.5, 0.5)), ((1, 0), (0.5, 0.5)), ((0.5, 0.5), (0.5, 1))],
            "Z": [((0, 0), (1, 0)), ((1, 0), (0, 1)), ((0, 1), (1, 1))],
        }[name]
        for (x1, y1), (x2, y2) in strokes:
            self.segment((x + x1 * size, y + y1 * size), (x + x2 * size, y + y2 * size), 2.2, colour)

    def render(self):
        rows = []
        for py in range(self.size):
            row = bytearray()
            for px in range(self.size):
                acc = [0, 0, 0, 0]
                for sy in range(SUB):
                    for sx in range(SUB):
                        x, y = px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB
                        colour = None
                        for inside, c in self.shapes:
                            if inside(x, y):
                                colour = c
                        if colour:
                            acc[0] += colour[0]
                            acc[1] += colour[1]
                            acc[2] += colour[2]
                            acc[3] += 1
                n = SUB * SUB
                if acc[3]:
                    row += bytes((acc[0] // acc[3], acc[1] // acc[3], acc[2] // acc[3], 255 * acc[3] // n))
                else:
                    row += bytes((0, 0, 0, 0))
            rows.append(bytes(row))
        return rows


def write_png(path, rows):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(rows[0]) // 4, len(rows), 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def triad(p, origin, colours=(GREY, GREY, GREY), width=3.0):
    ox, oy = origin
    p.arrow(origin, (ox + 40, oy), width, 8, colours[0])       # X to the right
    p.arrow(origin, (ox, oy - 40), width, 8, colours[1])       # Y upwards
    p.arrow(origin, (ox - 22, oy + 20), width, 8, colours[2])  # Z towards the viewer


def node_picture():
    p = Picture()
    triad(p, (32, 50), (RED, GREEN, BLUE))
    p.camera((47, 36), 0.9)
    p.disc((32, 50), 8, MAGENTA)
    return p


def angle_picture():
    p = Picture()
    apex = (24, 40)
    p.polygon([apex, (76, 12), (76, 68)], PALE)
    p.segment(apex, (76, 12), 2.5, DARK)
    p.segment(apex, (76, 68), 2.5, DARK)
    p.camera((12, 40), 0.8)
    p.ellipse_arc(apex, 36, 36, 0.0, 0.0, -0.42, 3.0, ORANGE, head=7.0)
    p.ellipse_arc(apex, 36, 36, 0.0, 0.0, 0.42, 3.0, ORANGE, head=7.0)
    return p


def turn_picture(axis):
    p = Picture()
    origin = (34, 48)
    colour = {"X": RED, "Y": GREEN, "Z": BLUE}[axis]
    colours = [GREY, GREY, GREY]
    colours["XYZ".index(axis)] = colour
    triad(p, origin, colours, 2.5)
    ox, oy = origin
    # The turning arrow about the chosen axis, drawn around the axis half-way along it.
    if axis == "X":
        p.ellipse_arc((ox + 24, oy), 7, 16, 0.0, -2.2, 2.6, 3.0, colour)
        p.letter("X", (66, 54), 10, colour)
    elif axis == "Y":
        p.ellipse_arc((ox, oy - 24), 16, 7, 0.0, 0.6, 5.2, 3.0, colour)
        p.letter("Y", (44, 4), 10, colour)
    else:
        p.ellipse_arc((ox - 12, oy + 11), 13, 7, -0.74, 0.6, 5.2, 3.0, colour)
        p.letter("Z", (46, 58), 10, colour)
    p.disc(origin, 4, DARK)
    return p


def aspect_picture():
    p = Picture()
    left, top, right, bottom = 10, 14, 62, 53  # 52 x 39: four by three
    p.polygon([(left, top), (right, top), (right, bottom), (left, bottom)], PALE)
    for a, b in [((left, top), (right, top)), ((right, top), (right, bottom)), ((right, bottom), (left, bottom)),
                 ((left, bottom), (left, top))]:
        p.segment(a, b, 3.0, DARK)
    p.arrow((36, 66), (left, 66), 2.5, 7, PURPLE)
    p.arrow((36, 66), (right, 66), 2.5, 7, PURPLE)
    p.arrow((72, 34), (72, top), 2.5, 7, PURPLE)
    p.arrow((72, 34), (72, bottom), 2.5, 7, PURPLE)
    return p


def ok_picture():
    p = Picture(24)
    p.segment((4.5, 12.5), (9.5, 18.0), 3.6, GREEN)
    p.segment((9.5, 18.0), (19.5, 5.5), 3.6, GREEN)
    return p


def cancel_picture():
    p = Picture(24)
    p.segment((5.5, 5.5), (18.5, 18.5), 3.6, RED)
    p.segment((18.5, 5.5), (5.5, 18.5), 3.6, RED)
    return p


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "bitmaps")
    pictures = {
        9599: node_picture(),
        9600: angle_picture(),
        8079: turn_picture("X"),
        8080: turn_picture("Y"),
        8081: turn_picture("Z"),
        8082: aspect_picture(),
        1416: ok_picture(),
        1417: cancel_picture(),
    }
    for number, picture in pictures.items():
        write_png(os.path.join(folder, "%d.png" % number), picture.render())


if __name__ == "__main__":
    main()
