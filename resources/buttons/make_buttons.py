#!/usr/bin/env python3
"""Draws the button pictures of the configuration dialog and the event editor.

Each picture is a 16 x 16 glyph with a transparent ground, in two images: the
normal one, and the disabled one in the platform's classic manner (the shape
in grey with a white copy one pixel down and right). The dialog's icon is a
32 x 32 clock face. Pure Python (zlib only):

    python3 resources/buttons/make_buttons.py

writes the images beside this script and lists them in resources/buttons.qrc.
"""
import math
import os
import struct
import zlib

COLOURS = {
    '.': None,                  # transparent
    'k': (0, 0, 0, 255),        # black
    'g': (0, 128, 0, 255),      # green
    'l': (0, 200, 0, 255),      # light green
    'r': (192, 0, 0, 255),      # red
    'R': (255, 64, 64, 255),    # light red
    'n': (0, 0, 128, 255),      # navy
    'b': (40, 80, 200, 255),    # blue
    'c': (130, 170, 240, 255),  # light blue
    'y': (224, 176, 32, 255),   # gold
    'Y': (255, 232, 120, 255),  # light yellow
    'w': (255, 255, 255, 255),  # white
    's': (192, 192, 192, 255),  # silver
    'd': (128, 128, 128, 255),  # grey
    'p': (200, 120, 60, 255),   # pencil wood
}

GREY = (128, 128, 128, 255)
WHITE = (255, 255, 255, 255)

# One string per row, one character per pixel, keys of COLOURS.
GLYPHS = {
    'ok': [
        "................",
        "................",
        "..............g.",
        ".............gl.",
        "............glg.",
        "...........glg..",
        "..g.......glg...",
        "..gg.....glg....",
        "..glg...glg.....",
        "...glg.glg......",
        "....glglg.......",
        ".....glg........",
        "......g.........",
        "................",
        "................",
        "................",
    ],
    'cancel': [
        "................",
        "................",
        "..rr.......rr...",
        "..rRr.....rRr...",
        "...rRr...rRr....",
        "....rRr.rRr.....",
        ".....rRrRr......",
        "......rRr.......",
        ".....rRrRr......",
        "....rRr.rRr.....",
        "...rRr...rRr....",
        "..rRr.....rRr...",
        "..rr.......rr...",
        "................",
        "................",
        "................",
    ],
    'add': [
        "................",
        "..kkkkkkkk......",
        "..kwwwwwwkk.....",
        "..kwwwwwwkwk....",
        "..kwwwwwwkkkk...",
        "..kwwwwwwwwwk...",
        "..kwwwwwwwwwk...",
        "..kwwwwwgggwk...",
        "..kwwwwwglgwk...",
        "..kwwwgggldggg..",
        "..kwwwglllllg...",
        "..kwwwgggldggg..",
        "..kwwwwwglgwk...",
        "..kkkkkkgggkk...",
        "................",
        "................",
    ],
    'delete': [
        "................",
        "..kkkkkkkk......",
        "..kwwwwwwkk.....",
        "..kwwwwwwkwk....",
        "..kwwwwwwkkkk...",
        "..kwwwwwwwwwk...",
        "..kwwwwwwwwwk...",
        "..kwwwwrrwwrr...",
        "..kwwwwwrRrRr...",
        "..kwwwwwwrRr....",
        "..kwwwwwrRrRr...",
        "..kwwwwrrwwrr...",
        "..kwwwwwwwwwk...",
        "..kkkkkkkkkkk...",
        "................",
        "................",
    ],
    'edit': [
        "................",
        "...........kk...",
        "..........krRk..",
        ".........kyrk...",
        "........kYyk....",
        ".......kYyk.....",
        "......kYyk......",
        ".....kYyk.......",
        "....kYyk........",
        "...kYyk.........",
        "...kpk..........",
        "..kppk..........",
        "..kkk...........",
        "..k.............",
        "................",
        "................",
    ],
    'up': [
        "................",
        ".......n........",
        "......nbn.......",
        ".....nbcbn......",
        "....nbcccbn.....",
        "...nbcccccbn....",
        "..nnnnbcbnnnn...",
        ".....nbcbn......",
        ".....nbcbn......",
        ".....nbcbn......",
        ".....nbcbn......",
        ".....nbcbn......",
        ".....nnnnn......",
        "................",
        "................",
        "................",
    ],
    'down': [
        "................",
        "................",
        "................",
        ".....nnnnn......",
        ".....nbcbn......",
        ".....nbcbn......",
        ".....nbcbn......",
        ".....nbcbn......",
        ".....nbcbn......",
        "..nnnnbcbnnnn...",
        "...nbcccccbn....",
        "....nbcccbn.....",
        ".....nbcbn......",
        "......nbn.......",
        ".......n........",
        "................",
    ],
    'browse': [
        "................",
        "................",
        "..........kkk...",
        ".........k...k.k",
        "..kkkk.......kk.",
        ".kYYYYk.....kkk.",
        ".kYyyyykkkkk....",
        ".kYyyyyyyyyk....",
        ".kYyykkkkkkkkkk.",
        ".kYykYyyyyyyyyk.",
        ".kykYyyyyyyyyk..",
        ".kkYyyyyyyyyyk..",
        ".kkyyyyyyyyyk...",
        ".kkkkkkkkkkkk...",
        "................",
        "................",
    ],
}


def png(width, height, pixels):
    """An RGBA PNG from rows of (r, g, b, a) tuples."""
    raw = b''.join(b'\0' + b''.join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header)
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def normal(rows):
    return [[COLOURS[ch] or (0, 0, 0, 0) for ch in row] for row in rows]


def disabled(rows):
    """The shape in grey, a white copy one pixel down and right behind it."""
    size = len(rows)
    out = [[(0, 0, 0, 0)] * size for _ in range(size)]
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if COLOURS[ch] and y + 1 < size and x + 1 < size:
                out[y + 1][x + 1] = WHITE
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if COLOURS[ch]:
                out[y][x] = GREY
    return out


def clock_icon(size=32):
    """A navy-rimmed clock face with the hands at ten past eight."""
    c = (size - 1) / 2
    out = []
    for y in range(size):
        row = []
        for x in range(size):
            r = math.hypot(x - c, y - c)
            if r > 15.5:
                row.append((0, 0, 0, 0))
            elif r > 13.0:
                row.append((0, 0, 128, 255))
            else:
                row.append((255, 255, 240, 255))
        out.append(row)
    for hour in range(12):
        a = hour * math.pi / 6
        for t in (10.5, 11.5):
            out[round(c - t * math.cos(a))][round(c + t * math.sin(a))] = (0, 0, 0, 255)
    for angle, length, colour in ((8 * math.pi / 6 + math.pi / 18, 7.0, (0, 0, 0, 255)),
                                  (2 * math.pi / 12, 10.5, (0, 0, 0, 255))):
        for i in range(int(length * 4) + 1):
            t = i / 4
            out[round(c - t * math.cos(angle))][round(c + t * math.sin(angle))] = colour
    out[round(c)][round(c)] = (192, 0, 0, 255)
    return out


def write_qrc(folder, names):
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/buttons">']
    lines += ['    <file alias="%s">buttons/%s</file>' % (n, n) for n in sorted(names)]
    lines += ['</qresource>', '</RCC>', '']
    with open(os.path.join(folder, os.pardir, 'buttons.qrc'), 'w') as f:
        f.write('\n'.join(lines))


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    names = ['dialogicon.png']
    for name, rows in GLYPHS.items():
        assert len(rows) == 16 and all(len(r) == 16 for r in rows), name
        with open(os.path.join(folder, name + '.png'), 'wb') as f:
            f.write(png(16, 16, normal(rows)))
        with open(os.path.join(folder, name + '-disabled.png'), 'wb') as f:
            f.write(png(16, 16, disabled(rows)))
        names += [name + '.png', name + '-disabled.png']
    with open(os.path.join(folder, 'dialogicon.png'), 'wb') as f:
        f.write(png(32, 32, clock_icon()))
    write_qrc(folder, names)


if __name__ == '__main__':
    main()
