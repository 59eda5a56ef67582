#!/usr/bin/python3
"""Makes the bold "MS Sans Serif" the windows are laid out for.

Debian's fonts-wine has the face only as a medium-weight bitmap font, and Qt
fakes no bold for bitmap fonts, so bold text came out regular. This derives
the bold the way Windows made it for raster faces: every glyph struck twice,
one pixel apart, and one pixel wider.

usage: scripts/make-bold-font.py [SOURCE] [OUTPUT]
  SOURCE  defaults to /usr/share/wine/fonts/ms_sans_serif.ttf
  OUTPUT  defaults to resources/fonts/ms_sans_serif_bold.ttf
Needs python3-fonttools (a developer tool; the build uses the committed output).
"""
import os
import sys

from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = "/usr/share/wine/fonts/ms_sans_serif.ttf"
OUTPUT = os.path.join(HERE, "..", "resources", "fonts", "ms_sans_serif_bold.ttf")


def bits(row, width):
    """A bit-aligned row as a list of 0/1, most significant bit first."""
    value = int.from_bytes(row, "big")
    total = len(row) * 8
    return [(value >> (total - 1 - x)) & 1 for x in range(width)]


def pack(pixels):
    """Bits back into bytes, padded to a whole byte."""
    padded = pixels + [0] * (-len(pixels) % 8)
    value = 0
    for p in padded:
        value = (value << 1) | p
    return value.to_bytes(len(padded) // 8, "big") if padded else b""


def embolden_rows(rows, width):
    """Each row ORed with itself moved one pixel right; one pixel wider."""
    out = []
    for row in rows:
        pixels = bits(row, width) + [0]
        out.append([pixels[x] | (pixels[x - 1] if x > 0 else 0) for x in range(width + 1)])
    return out


def bitstream(rows):
    """Rows of pixels as one bit-aligned stream (image formats 2 and 5)."""
    flat = [p for row in rows for p in row]
    return pack(flat)


def split_rows(data, width, height):
    """A bit-aligned stream into rows of whole bytes, one per pixel row."""
    flat = bits(data, len(data) * 8)
    rows = []
    for y in range(height):
        rows.append(pack(flat[y * width:(y + 1) * width]))
    return rows


def embolden_strike(strike, glyphs):
    for sub in strike.indexSubTables:
        shared = getattr(sub, "metrics", None)  # image format 5: one size for all
        if shared is not None:
            old_width = shared.width
            for name in sub.names:
                g = glyphs[name]
                g.decompile()
                rows = split_rows(g.imageData, old_width, shared.height)
                g.imageData = bitstream(embolden_rows(rows, old_width))
            shared.width += 1
            shared.horiAdvance += 1
            sub.imageSize = (shared.width * shared.height + 7) // 8
            continue
        for name in sub.names:
            g = glyphs[name]
            g.decompile()
            m = g.metrics
            rows = split_rows(g.imageData, m.width, m.height)
            g.imageData = bitstream(embolden_rows(rows, m.width))
            m.width += 1
            m.Advance += 1
    size = strike.bitmapSizeTable
    size.hori.widthMax += 1


def rename(font):
    names = font["name"]
    for record in names.names:
        if record.nameID == 2:
            names.setName("Bold", 2, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 4:
            names.setName("MS Sans Serif Bold", 4, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 6:
            names.setName("ms_sans_serif-Bold", 6, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 3:
            names.setName("QmLaunch : MS Sans Serif Bold (derived)", 3, record.platformID, record.platEncID,
                          record.langID)
    os2 = font["OS/2"]
    os2.usWeightClass = 700
    os2.fsSelection = (os2.fsSelection | 0x20) & ~0x40  # bold, not regular
    font["head"].macStyle |= 0x01


def widen_advances(font):
    """The outline-side advances follow, one pixel of the smallest strike."""
    units = font["head"].unitsPerEm
    ppem = min(s.bitmapSizeTable.ppemX for s in font["EBLC"].strikes)
    extra = round(units / ppem)
    hmtx = font["hmtx"]
    for name, (advance, lsb) in hmtx.metrics.items():
        hmtx.metrics[name] = (advance + extra, lsb)
    font["hhea"].advanceWidthMax += extra


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    output = sys.argv[2] if len(sys.argv) > 2 else OUTPUT
    font = TTFont(source)
    ebdt = font["EBDT"]
    for strike, glyphs in zip(font["EBLC"].strikes, ebdt.strikeData):
        embolden_strike(strike, glyphs)
    rename(font)
    widen_advances(font)
    for table in ("EBSC", "FFTM"):
        if table in font:
            del font[table]
    os.makedirs(os.path.dirname(output), exist_ok=True)
    font.save(output)


if __name__ == "__main__":
    main()
