#!/usr/bin/env python3
"""Draws the six mood faces as 26 x 26, 16-colour PNG files.

Run from anywhere; writes resources/faces/<name>.png beside this script's
folder. Needs only the Python standard library.
"""
import math
import os
import struct
import zlib

SIZE = 26

# The 16 standard colours, in their usual order.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, SILVER, GREY, RED, YELLOW, WHITE = 0, 1, 7, 8, 9, 11, 15

# The face: a disc inside the square, clear of the shadow.
CX, CY, R = 12.5, 12.5, 11.5


class Picture:
    def __init__(self):
        self.px = [[SILVER] * SIZE for _ in range(SIZE)]

    def set(self, x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = colour

    def fill(self, inside, colour):
        """Paints every pixel whose centre satisfies inside(x, y)."""
        for y in range(SIZE):
            for x in range(SIZE):
                if inside(x + 0.5, y + 0.5):
                    self.px[y][x] = colour

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0))
        for i in range(steps + 1):
            t = i / steps if steps else 0
            self.set(round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t), colour)

    def png(self):
        raw = b""
        for row in self.px:
            raw += b"\0" + bytes((row[i] << 4) | row[i + 1] for i in range(0, SIZE, 2))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        return (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 4, 3, 0, 0, 0))
                + chunk(b"PLTE", bytes(c for rgb in PALETTE for c in rgb))
                + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def ring(cx, cy, inner, outer):
    return lambda x, y: inner < math.hypot(x - cx, y - cy) <= outer


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def base():
    """Silver square with a dark grey shadow right and bottom, yellow face,
    black outline and eyes."""
    p = Picture()
    for i in range(SIZE):
        p.set(SIZE - 1, i, GREY)
        p.set(i, SIZE - 1, GREY)
    p.fill(disc(CX, CY, R), YELLOW)
    p.fill(ring(CX, CY, R - 1.1, R), BLACK)
    return p


def eyes(p, top=8):
    for x in (8, 9, 15, 16):
        for y in range(top, top + 3):
            p.set(x, y, BLACK)


def smile(p):
    # Lower part of a circle centred above the mouth.
    p.fill(lambda x, y: ring(12.5, 11.5, 5.2, 6.8)(x, y) and y > 14.0, BLACK)


def happy():
    p = base()
    eyes(p)
    smile(p)
    return p


def sad():
    p = base()
    eyes(p, top=9)
    # Brows slanting down towards the nose.
    p.line(6, 6, 10, 8, BLACK)
    p.line(19, 6, 15, 8, BLACK)
    # Upper part of a circle centred below the mouth: the corners turn down.
    p.fill(lambda x, y: ring(12.5, 23.5, 5.2, 6.8)(x, y) and y < 20.0, BLACK)
    return p


def shades():
    p = base()
    # Red lenses in black frames over the eyes, a bridge and the arms.
    for left in (6, 14):
        for y in range(7, 12):
            for x in range(left, left + 6):
                edge = y in (7, 11) or x in (left, left + 5)
                p.set(x, y, BLACK if edge else RED)
    p.line(12, 8, 13, 8, BLACK)
    p.line(2, 8, 5, 8, BLACK)
    p.line(20, 8, 23, 8, BLACK)
    smile(p)
    return p


def tongue():
    p = base()
    eyes(p)
    # An open smile: the lower half of a disc, and a red tongue hanging out.
    p.fill(lambda x, y: disc(12.5, 14.0, 5.6)(x, y) and y > 14.0, BLACK)
    p.fill(lambda x, y: disc(14.5, 19.5, 2.6)(x, y) and y > 17.0, RED)
    p.set(14, 19, MAROON)
    p.set(14, 20, MAROON)
    return p


def indifferent():
    p = base()
    eyes(p)
    p.line(8, 17, 17, 17, BLACK)
    return p


def ooh():
    p = base()
    eyes(p)
    p.fill(disc(12.5, 17.5, 2.6), BLACK)
    p.fill(disc(12.5, 17.5, 1.5), MAROON)
    return p


FACES = {
    "smHappy": happy,
    "smSad": sad,
    "smShades": shades,
    "smTongue": tongue,
    "smIndifferent": indifferent,
    "smOoh": ooh,
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "faces")
    os.makedirs(folder, exist_ok=True)
    for name, draw in FACES.items():
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(draw().png())


if __name__ == "__main__":
    main()
