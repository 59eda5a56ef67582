#!/usr/bin/env python3
"""Draws the program's icon, an LED clock face on a dark green panel, at the
hicolor theme sizes into resources/icons/qmlaunch-N.png."""
import math
import os
import struct
import zlib

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def draw(n):
    # Supersample 4x4 per pixel for smooth edges.
    ss = 4
    rows = []
    for y in range(n):
        row = []
        for x in range(n):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    u = (x + (sx + 0.5) / ss) / n * 2 - 1
                    v = (y + (sy + 0.5) / ss) / n * 2 - 1
                    c = sample(u, v)
                    for i in range(4):
                        acc[i] += c[i]
            row += [int(round(a / (ss * ss))) for a in acc]
        rows.append(row)
    return rows


def sample(u, v):
    # Rounded square panel.
    r = 0.22
    qx, qy = max(abs(u) - (0.92 - r), 0), max(abs(v) - (0.92 - r), 0)
    if math.hypot(qx, qy) > r:
        return (0, 0, 0, 0)
    d = math.hypot(u, v)
    # Bezel ring in silver, face in black, hands and ticks in lime.
    if d > 0.78:
        return (16, 64, 16, 255)
    if d > 0.70:
        return (192, 192, 192, 255)
    angle = math.atan2(u, -v)
    for k in range(12):
        a = k * math.pi / 6
        if abs(math.atan2(math.sin(angle - a), math.cos(angle - a))) < 0.09 and 0.52 < d < 0.64:
            return (0, 255, 0, 255)
    def hand(theta, length, width):
        hx, hy = math.sin(theta), -math.cos(theta)
        t = u * hx + v * hy
        perp = abs(u * hy - v * hx)
        return -0.05 < t < length and perp < width
    if hand(math.radians(300), 0.38, 0.06) or hand(math.radians(60), 0.55, 0.045):
        return (0, 255, 0, 255)
    if d < 0.08:
        return (255, 0, 0, 255)
    return (0, 0, 0, 255)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons")
    os.makedirs(out, exist_ok=True)
    for n in SIZES:
        with open(os.path.join(out, "qmlaunch-%d.png" % n), "wb") as f:
            f.write(png(n, n, draw(n)))


if __name__ == "__main__":
    main()
