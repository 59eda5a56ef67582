#!/usr/bin/env python3
"""Draws the splash window's logo: a 161 x 215, 16-colour, opaque PNG.

A clock-faced badge with a bold K and a gold launch swoosh, captioned
"KESTRION MEDIA" / "QmLaunch", on a near-white ground. Pure Python (zlib
only), so the picture can be rebuilt anywhere:

    python3 resources/splash/make_logo.py resources/splash/logo.png
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 161, 215
SS = 4  # supersampling per axis, for smooth edges before quantising

PALETTE = [
    (248, 248, 243),  # 0 near-white ground
    (255, 255, 255),  # 1 white
    (192, 192, 192),  # 2 silver
    (128, 128, 128),  # 3 grey
    (64, 64, 64),     # 4 dark grey
    (0, 0, 0),        # 5 black
    (0, 0, 128),      # 6 navy
    (40, 80, 176),    # 7 blue
    (130, 160, 222),  # 8 light blue
    (206, 218, 244),  # 9 pale blue
    (226, 164, 28),   # 10 gold
    (238, 204, 120),  # 11 light gold
    (245, 230, 190),  # 12 pale gold
    (72, 72, 160),    # 13 mid navy
    (160, 164, 208),  # 14 pale navy
    (228, 230, 240),  # 15 mist
]

NAVY = PALETTE[6]
GOLD = PALETTE[10]
GROUND = PALETTE[0]

# 5 x 7 glyphs, one string per row, '#' set.
GLYPHS = {
    ' ': ["     "] * 7,
    'A': [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    'D': ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    'E': ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    'I': [" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    'K': ["#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"],
    'L': ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    'M': ["#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"],
    'N': ["#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"],
    'O': [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'Q': [" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"],
    'R': ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    'S': [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    'T': ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    'a': ["     ", "     ", " ### ", "    #", " ####", "#   #", " ####"],
    'c': ["     ", "     ", " ### ", "#    ", "#    ", "#   #", " ### "],
    'h': ["#    ", "#    ", "# ## ", "##  #", "#   #", "#   #", "#   #"],
    'm': ["     ", "     ", "## # ", "# # #", "# # #", "# # #", "# # #"],
    'n': ["     ", "     ", "# ## ", "##  #", "#   #", "#   #", "#   #"],
    'u': ["     ", "     ", "#   #", "#   #", "#   #", "#  ##", " ## #"],
}


class Canvas:
    def __init__(self):
        self.w, self.h = WIDTH * SS, HEIGHT * SS
        self.px = [list(GROUND) for _ in range(self.w * self.h)]

    def fill(self, inside, colour):
        """Paints every subpixel whose centre (in picture pixels) is inside."""
        for sy in range(self.h):
            y = (sy + 0.5) / SS
            row = sy * self.w
            for sx in range(self.w):
                x = (sx + 0.5) / SS
                if inside(x, y):
                    self.px[row + sx] = list(colour)

    def downsample(self):
        out = []
        n = SS * SS
        for y in range(HEIGHT):
            row = []
            for x in range(WIDTH):
                acc = [0.0, 0.0, 0.0]
                for dy in range(SS):
                    base = (y * SS + dy) * self.w + x * SS
                    for dx in range(SS):
                        p = self.px[base + dx]
                        acc[0] += p[0]
                        acc[1] += p[1]
                        acc[2] += p[2]
                row.append(tuple(c / n for c in acc))
            out.append(row)
        return out


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


CX, CY = 80.5, 78.0


def draw_badge(cv):
    # A pale blue face inside a navy clock ring.
    cv.fill(lambda x, y: math.hypot(x - CX, y - CY) <= 66.0, NAVY)
    cv.fill(lambda x, y: math.hypot(x - CX, y - CY) <= 59.0, PALETTE[9])
    cv.fill(lambda x, y: 62.0 <= math.hypot(x - CX, y - CY) <= 63.2, PALETTE[14])

    # Twelve hour marks, the quarters longer.
    def mark(x, y):
        r = math.hypot(x - CX, y - CY)
        if not 47.0 <= r <= 57.0:
            return False
        a = math.degrees(math.atan2(y - CY, x - CX)) % 30.0
        off = min(a, 30.0 - a) * math.pi / 180.0 * r
        hour = round(math.degrees(math.atan2(y - CY, x - CX)) / 30.0) % 12
        if hour % 3 == 0:
            return off <= 2.0
        return off <= 1.2 and r >= 51.0
    cv.fill(mark, NAVY)


def draw_swoosh(cv):
    # A gold arc under the letter, sweeping up to an arrow head on the right.
    radius, start, end = 42.0, 200.0, 372.0

    def arc(x, y):
        r = math.hypot(x - CX, y - CY)
        # Screen y runs down: measure the angle with y up.
        a = math.degrees(math.atan2(CY - y, x - CX)) % 360.0
        if a < end - 360.0:  # the arc runs on past 0 degrees
            a += 360.0
        if not start <= a <= end - 8.0:
            return False
        t = (a - start) / (end - start)
        thickness = 1.2 + 3.2 * t
        return abs(r - radius) <= thickness
    cv.fill(arc, GOLD)

    tip_angle = math.radians(end)
    tip = (CX + radius * math.cos(tip_angle), CY - radius * math.sin(tip_angle))
    back_angle = math.radians(end - 16.0)
    back = (CX + radius * math.cos(back_angle), CY - radius * math.sin(back_angle))
    nx, ny = (back[0] - CX) / radius, (back[1] - CY) / radius
    wing_a = (back[0] + nx * 9.0, back[1] + ny * 9.0)
    wing_b = (back[0] - nx * 9.0, back[1] - ny * 9.0)
    cv.fill(lambda x, y: in_triangle(x, y, tip, wing_a, wing_b), GOLD)


def draw_letter(cv):
    # A bold K; its shadow first, offset down and right.
    def k(x, y):
        if 60.0 <= x <= 71.0 and 47.0 <= y <= 107.0:
            return True
        if segment_distance(x, y, 71.0, 81.0, 99.0, 50.0) <= 6.0 and y >= 47.0:
            return True
        return segment_distance(x, y, 76.0, 74.0, 100.0, 104.0) <= 6.0 and y <= 107.0
    cv.fill(lambda x, y: k(x - 2.0, y - 2.0), PALETTE[14])
    cv.fill(k, NAVY)


def draw_text(cv, text, top, scale_x, scale_y, colour, spacing):
    widths = [len(GLYPHS[ch][0]) * scale_x for ch in text]
    total = sum(widths) + spacing * (len(text) - 1)
    left = float((WIDTH - total) // 2)  # whole pixels keep the glyphs crisp
    cells = []
    x = left
    for ch, w in zip(text, widths):
        for gy, line in enumerate(GLYPHS[ch]):
            for gx, bit in enumerate(line):
                if bit == '#':
                    cells.append((x + gx * scale_x, top + gy * scale_y))
        x += w + spacing
    cellset = {(round(cx * SS), round(cy * SS)) for cx, cy in cells}
    sw, sh = scale_x * SS, scale_y * SS
    for sx0, sy0 in cellset:
        for sy in range(sy0, sy0 + sh):
            for sx in range(sx0, sx0 + sw):
                if 0 <= sx < cv.w and 0 <= sy < cv.h:
                    cv.px[sy * cv.w + sx] = list(colour)


def draw_caption(cv):
    cv.fill(lambda x, y: 20.0 <= x <= 141.0 and 155.0 <= y <= 156.0, PALETTE[2])
    draw_text(cv, "KESTRION MEDIA", 163.0, 1, 1, PALETTE[4], 2)
    draw_text(cv, "QmLaunch", 180.0, 2, 2, NAVY, 2)
    cv.fill(lambda x, y: 50.0 <= x <= 111.0 and 200.0 <= y <= 201.0, GOLD)


def draw_frame(cv):
    cv.fill(lambda x, y: x < 1.0 or y < 1.0 or x > WIDTH - 1.0 or y > HEIGHT - 1.0, PALETTE[2])


def quantise(pixels):
    def nearest(c):
        best, best_d = 0, None
        for i, p in enumerate(PALETTE):
            d = (c[0] - p[0]) ** 2 * 3 + (c[1] - p[1]) ** 2 * 4 + (c[2] - p[2]) ** 2 * 2
            if best_d is None or d < best_d:
                best, best_d = i, d
        return best
    return [[nearest(c) for c in row] for row in pixels]


def png(indices):
    raw = bytearray()
    for row in indices:
        raw.append(0)  # no filter
        padded = row + [0] * (len(row) % 2)
        for i in range(0, len(padded), 2):
            raw.append((padded[i] << 4) | padded[i + 1])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 4, 3, 0, 0, 0)  # 4-bit palette
    plte = b"".join(bytes(c) for c in PALETTE)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", plte)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "logo.png"
    cv = Canvas()
    draw_badge(cv)
    draw_swoosh(cv)
    draw_letter(cv)
    draw_caption(cv)
    draw_frame(cv)
    with open(out, "wb") as f:
        f.write(png(quantise(cv.downsample())))


if __name__ == "__main__":
    main()
