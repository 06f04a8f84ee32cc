#!/usr/bin/python3
"""Writes tests/data/fonts/expected_*.txt: metrics, byte advances (code page 1252) and kerning pairs
of a few Liberation faces, read straight from the font files with fontTools.

Run offline after a font package update (needs python3-fonttools); the output is committed.
Rules: cell ascent and descent = usWinAscent and usWinDescent scaled to the em height and rounded up;
internal leading = ascent + descent - em; external leading = max(0, hhea.lineGap - ((winAscent +
winDescent) - (hhea.ascent - hhea.descent))) scaled; average width from xAvgCharWidth; advances =
design advance * em / unitsPerEm; kerning from the format 0 'kern' subtables. Scaled values are
rounded half away from zero; missing characters take the advance of glyph 0.
"""
import os
import sys

from fontTools.ttLib import TTFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "fonts")
LIBERATION = "/usr/share/fonts/truetype/liberation2"
FACES = ["LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSans-Regular.ttf"]
SIZES = [13, 16, 20]
KERN_SIZE = 16


def scale(v, em, upem):
    q = (2 * abs(v) * em + upem) // (2 * upem)
    return q if v >= 0 else -q


def scale_up(v, em, upem):
    return -(-max(v, 0) * em // upem)


def byte_glyphs(font):
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    glyphs = []
    for b in range(256):
        try:
            ch = bytes([b]).decode("cp1252")
        except UnicodeDecodeError:
            glyphs.append(order[0])
            continue
        glyphs.append(cmap.get(ord(ch), order[0]))
    return glyphs


def kern_pairs(font):
    pairs = {}
    if "kern" not in font:
        return pairs
    for sub in font["kern"].kernTables:
        if sub.format != 0 or getattr(sub, "apple", False):
            continue
        cov = sub.coverage
        if not (cov & 1) or (cov & 2) or (cov & 4):
            continue
        if cov & 8:
            pairs.clear()
        for key, value in sub.kernTable.items():
            pairs[key] = pairs.get(key, 0) + value
    return pairs


def write(name):
    font = TTFont(os.path.join(LIBERATION, name))
    upem = font["head"].unitsPerEm
    os2, hhea = font["OS/2"], font["hhea"]
    glyphs = byte_glyphs(font)
    notdef = font.getGlyphOrder()[0]
    hmtx = font["hmtx"]
    lines = ["# %s: written by tools/font_expectations.py; do not edit" % name]
    for em in SIZES:
        ascent = scale_up(os2.usWinAscent, em, upem)
        descent = scale_up(os2.usWinDescent, em, upem)
        gap = max(0, hhea.lineGap - ((os2.usWinAscent + os2.usWinDescent) - (hhea.ascent - hhea.descent)))
        lines.append("metrics %d %d %d %d %d %d" % (em, ascent, descent, ascent + descent - em,
                                                    scale(gap, em, upem), scale(os2.xAvgCharWidth, em, upem)))
        lines.append("widths %d %s" % (em, " ".join(str(scale(hmtx[g][0], em, upem)) for g in glyphs)))
    bytes_of = {}
    for b, g in enumerate(glyphs):
        if g != notdef:
            bytes_of.setdefault(g, []).append(b)
    out = []
    for (left, right), value in kern_pairs(font).items():
        amount = scale(value, KERN_SIZE, upem)
        if amount == 0:
            continue
        for a in bytes_of.get(left, []):
            for b in bytes_of.get(right, []):
                out.append((a, b, amount))
    for a, b, amount in sorted(out):
        lines.append("kern %d %d %d %d" % (KERN_SIZE, a, b, amount))
    path = os.path.join(OUT, "expected_" + os.path.splitext(name)[0] + ".txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print(path, len(out), "pairs")


def main():
    for name in FACES:
        write(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
