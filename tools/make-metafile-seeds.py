#!/usr/bin/env python3
"""Writes the small WMF and EMF seeds of the metafile fuzz targets into fuzz/seeds/FuzzWmf and
fuzz/seeds/FuzzEmf: each a few records of one kind of drawing (shapes, text, objects, clipping,
saved states, mapping, bitmaps, paths).
Usage: make-metafile-seeds.py  (run from anywhere; rewrites the seeds)
"""
import pathlib
import struct

root = pathlib.Path(__file__).resolve().parent.parent


def words(*values):
    return b"".join(struct.pack("<h" if v < 0 else "<H", v) for v in values)


def dwords(*values):
    return b"".join(struct.pack("<i" if v < 0 else "<I", v) for v in values)


def floats(*values):
    return b"".join(struct.pack("<f", v) for v in values)


def dib(width, height, bits, palette=b"", compression=0, data=b""):
    colors = len(palette) // 4
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(data), 0, 0, colors, 0)
    return header + palette, data


def wmf_record(function, params=b""):
    if len(params) % 2:
        params += b"\0"
    return struct.pack("<IH", 3 + len(params) // 2, function) + params


def wmf(records, objects=4, placeable=None):
    body = b"".join(records) + wmf_record(0)
    head = struct.pack("<HHHIHIH", 1, 9, 0x300, 9 + len(body) // 2, objects, 0, 0)
    out = head + body
    if placeable:
        left, top, right, bottom, inch = placeable
        out = struct.pack("<IHhhhhHIH", 0x9AC6CDD7, 0, left, top, right, bottom, inch, 0, 0) + out
    return out


def emf_record(kind, params=b""):
    params += b"\0" * (-len(params) % 4)
    return struct.pack("<II", kind, 8 + len(params)) + params


def emf(records, frame=(0, 0, 2540, 2540), handles=8):
    body = b"".join(records) + emf_record(14, dwords(0, 16, 20))
    size = 88 + len(body)
    head = struct.pack("<II4i4iIIIIHHIIIiiii", 1, 88, 0, 0, 99, 99, *frame, 0x464D4520, 0x10000, size,
                       len(records) + 2, handles, 0, 0, 0, 0, 1000, 1000, 264, 264)
    return head + body


def wmf_font(height, charset=0, face=b"Arial", escapement=0):
    return wmf_record(0x02FB, words(height & 0xFFFF, 0, escapement, 0, 400) + bytes([0, 1, 0, charset, 0, 0, 0, 0]) + face + b"\0")


def logfontw(height, charset=0, face="Arial", escapement=0):
    return (dwords(height, 0, escapement, 0, 400) + bytes([1, 0, 0, charset, 0, 0, 0, 0]) +
            face.encode("utf-16-le").ljust(64, b"\0"))


def wmf_seeds():
    info, bits = dib(4, 4, 24, data=bytes(range(48)))
    rle_info, rle_bits = dib(4, 4, 8, palette=b"\0\0\xff\0\xff\0\0\0", compression=1,
                             data=bytes([4, 0, 0, 0, 2, 1, 0, 2, 1, 1, 0, 0, 0, 3, 0, 1, 1, 0, 0, 1]))
    mono_info, mono_bits = dib(8, 8, 1, palette=b"\0\0\0\0\xff\xff\xff\0", data=bytes([0x55, 0, 0, 0, 0xAA, 0, 0, 0] * 4))
    return {
        "shapes.wmf": wmf([
            wmf_record(0x020B, words(0, 0)), wmf_record(0x020C, words(200, 300)),
            wmf_record(0x02FA, words(0, 3, 0, 0x00FF, 0)), wmf_record(0x02FC, words(0, 0xFF00, 0, 0)),
            wmf_record(0x012D, words(0)), wmf_record(0x012D, words(1)),
            wmf_record(0x041B, words(90, 140, 10, 10)), wmf_record(0x0418, words(190, 290, 100, 150)),
            wmf_record(0x061C, words(20, 20, 80, 280, 20, 160)),
            wmf_record(0x0817, words(10, 250, 100, 300, 190, 290, 100, 150)),
            wmf_record(0x081A, words(150, 10, 100, 50, 190, 100, 110, 10)),
            wmf_record(0x0830, words(150, 10, 100, 50, 190, 100, 110, 10)),
            wmf_record(0x0214, words(5, 5)), wmf_record(0x0213, words(195, 295)),
            wmf_record(0x041F, words(0x00FF, 0, 50, 50)),
        ], objects=2),
        "polygons.wmf": wmf([
            wmf_record(0x0106, words(2)),
            wmf_record(0x02FC, words(2, 0x00FF, 0, 3)), wmf_record(0x012D, words(0)),
            wmf_record(0x0324, words(4, 0, 0, 100, 0, 100, 100, 0, 100)),
            wmf_record(0x0325, words(3, 10, 10, 50, 90, 90, 10)),
            wmf_record(0x0538, words(2, 3, 4, 0, 0, 60, 0, 0, 60, 20, 20, 40, 20, 40, 40, 20, 40)),
        ], objects=1, placeable=(0, 0, 100, 100, 1440)),
        "text.wmf": wmf([
            wmf_font(-24), wmf_record(0x012D, words(0)), wmf_record(0x0209, dwords(0x0000FF)),
            wmf_record(0x0201, dwords(0xFFFF00)), wmf_record(0x012E, words(24)),
            wmf_record(0x0521, words(5) + b"Hello\0" + words(40, 10)),
            wmf_record(0x0102, words(1)), wmf_record(0x012E, words(6 | 8)),
            wmf_record(0x0A32, words(80, 150, 4, 6, 100, 60, 200, 90) + b"Text" + words(20, 20, 20, 20)),
            wmf_font(-20, 204, b"Times New Roman", 900), wmf_record(0x012D, words(1)),
            wmf_record(0x0A32, words(150, 50, 3, 0) + b"\xc4\xe0!\0"),
            wmf_font(16, 128), wmf_record(0x012D, words(2)),
            wmf_record(0x0A32, words(180, 50, 4, 0) + b"\x82\xa0\x82\xa2"),
        ], objects=3, placeable=(0, 0, 300, 200, 1440)),
        "clip-and-states.wmf": wmf([
            wmf_record(0x001E), wmf_record(0x0416, words(80, 80, 20, 20)),
            wmf_record(0x0415, words(80, 40, 20, 20)),
            wmf_record(0x06FF, words(0, 6, 0, 0, 40, 1, 1, 10, 10, 50, 50) + words(2, 10, 50, 2, 10, 50, 2)),
            wmf_record(0x012C, words(0)), wmf_record(0x0220, words(5, 5)),
            wmf_record(0x041B, words(100, 100, 0, 0)), wmf_record(0x0127, words(0xFFFF)),
            wmf_record(0x0103, words(7)), wmf_record(0x020C, words(50, 100)), wmf_record(0x020F, words(10, 10)),
            wmf_record(0x0410, words(1, 2, 1, 2)), wmf_record(0x0418, words(40, 90, 0, 0)),
        ], objects=1),
        "bitmaps.wmf": wmf([
            wmf_record(0x0F43, dwords(0x00CC0020) + words(0, 4, 4, 0, 0, 40, 40, 0, 0) + info + bits),
            wmf_record(0x0B41, dwords(0x008800C6) + words(4, 4, 0, 0, -40, 40, 50, 0) + rle_info + rle_bits),
            wmf_record(0x0940, dwords(0x00CC0020) + words(0, 0, 4, 4, 0, 50) + info + bits),
            wmf_record(0x0D33, words(0, 4, 0, 0, 0, 4, 4, 50, 50) + info + bits),
            wmf_record(0x0142, words(5, 0) + mono_info + mono_bits), wmf_record(0x012D, words(0)),
            wmf_record(0x061D, dwords(0x00F00021) + words(20, 20, 60, 60)),
            wmf_record(0x0940, dwords(0x00000042) + words(0, 0, 0, 10, 10, 80, 80)),
        ], objects=1, placeable=(0, 0, 100, 100, 1440)),
    }


def emf_seeds():
    info, bits = dib(4, 4, 32, data=bytes(range(64)))
    bf_info = struct.pack("<IiiHHIIiiII", 40, 2, -2, 1, 16, 3, 8, 0, 0, 0, 0) + dwords(0xF800, 0x07E0, 0x001F)
    bf_bits = bytes([0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF])

    def stretch(x, y, w, h, i, b, rop=0x00CC0020):
        off = 8 + 72
        return emf_record(81, dwords(0, 0, 0, 0, x, y, 0, 0, 4 if len(b) > 10 else 2, 4 if len(b) > 10 else 2,
                                     off, len(i), off + len(i), len(b), 0, rop, w, h) + i + b)

    def text_w(x, y, s, dx=True, options=0):
        units = s.encode("utf-16-le")
        n = len(units) // 2
        string_at = 8 + 68
        pad = units + b"\0" * (-len(units) % 4)
        dx_at = string_at + len(pad) if dx else 0
        return emf_record(84, dwords(0, 0, 0, 0, 1) + floats(1, 1) + dwords(x, y, n, string_at, options, 0, 0, 200, 40,
                                                                           dx_at) + pad + (dwords(*([9] * n)) if dx else b""))

    return {
        "shapes.emf": emf([
            emf_record(38, dwords(1, 1, 3, 0, 0x0000FF)), emf_record(39, dwords(2, 0, 0x00FF00, 0)),
            emf_record(37, dwords(1)), emf_record(37, dwords(2)),
            emf_record(43, dwords(10, 10, 40, 40)), emf_record(42, dwords(50, 10, 90, 40)),
            emf_record(44, dwords(10, 50, 40, 90, 10, 10)),
            emf_record(45, dwords(50, 50, 90, 90, 90, 70, 70, 50)), emf_record(47, dwords(50, 50, 90, 90, 70, 50, 50, 70)),
            emf_record(57, dwords(2)), emf_record(46, dwords(50, 50, 90, 90, 90, 70, 70, 90)),
            emf_record(27, dwords(0, 0)), emf_record(54, dwords(99, 99)), emf_record(41, dwords(50, 50, 20) + floats(0, 270)),
            emf_record(15, dwords(5, 95, 0xFF)), emf_record(37, dwords(0x80000008)), emf_record(37, dwords(0x80000005)),
            emf_record(40, dwords(1)),
        ]),
        "polys.emf": emf([
            emf_record(95, dwords(1, 0, 0, 0, 0, 0x10000 | 0x2000 | 1, 4, 0, 0xFF0000, 0, 0)), emf_record(37, dwords(1)),
            emf_record(19, dwords(2)),
            emf_record(3, dwords(0, 0, 0, 0, 3, 10, 10, 90, 10, 50, 90)),
            emf_record(86, dwords(0, 0, 0, 0, 4) + words(0, 0, 30, 0, 30, 30, 0, 30)),
            emf_record(87, dwords(0, 0, 0, 0, 3) + words(60, 60, 90, 60, 90, 90)),
            emf_record(91, dwords(0, 0, 0, 0, 2, 7, 3, 4) + words(0, 0, 10, 0, 0, 10, 20, 20, 30, 20, 30, 30, 20, 30)),
            emf_record(90, dwords(0, 0, 0, 0, 2, 4, 2, 2) + words(0, 90, 90, 0, 0, 0, 90, 90)),
            emf_record(7, dwords(0, 0, 0, 0, 1, 2, 2, 5, 5, 95, 5)),
            emf_record(8, dwords(0, 0, 0, 0, 1, 3, 3, 40, 40, 60, 40, 50, 60)),
            emf_record(85, dwords(0, 0, 0, 0, 4) + words(0, 50, 30, 0, 60, 100, 90, 50)),
            emf_record(27, dwords(10, 90)), emf_record(88, dwords(0, 0, 0, 0, 3) + words(30, 60, 60, 60, 90, 90)),
            emf_record(89, dwords(0, 0, 0, 0, 2) + words(5, 5, 10, 50)),
            emf_record(92, dwords(0, 0, 0, 0, 4) + words(10, 10, 20, 10, 20, 20, 10, 20) + bytes([6, 2, 2, 3])),
        ]),
        "paths-and-clip.emf": emf([
            emf_record(59), emf_record(27, dwords(10, 10)), emf_record(6, dwords(0, 0, 0, 0, 2, 90, 10, 90, 90)),
            emf_record(5, dwords(0, 0, 0, 0, 3, 60, 90, 30, 60, 10, 90)), emf_record(61),
            emf_record(43, dwords(40, 40, 60, 60)), emf_record(60), emf_record(63, dwords(0, 0, 0, 0)),
            emf_record(59), emf_record(42, dwords(20, 20, 80, 80)), emf_record(60), emf_record(67, dwords(5)),
            emf_record(33), emf_record(30, dwords(0, 0, 50, 50)), emf_record(29, dwords(0, 0, 50, 10)),
            emf_record(26, dwords(3, 3)), emf_record(43, dwords(0, 0, 100, 100)), emf_record(34, dwords(-1)),
            emf_record(75, dwords(48, 5, 32, 1, 1, 16, 0, 0, 50, 50, 0, 0, 50, 50)),
            emf_record(75, dwords(0, 5)), emf_record(59), emf_record(54, dwords(5, 5)), emf_record(68),
            emf_record(64, dwords(0, 0, 0, 0)),
        ]),
        "mapping.emf": emf([
            emf_record(17, dwords(8)), emf_record(9, dwords(1000, 1000)), emf_record(11, dwords(100, 100)),
            emf_record(10, dwords(-100, -100)), emf_record(12, dwords(5, 5)), emf_record(43, dwords(0, 0, 500, 500)),
            emf_record(31, dwords(2, 1, 3, 2)), emf_record(32, dwords(1, 2, 1, 2)), emf_record(17, dwords(7)),
            emf_record(42, dwords(0, 0, 500, 500)), emf_record(17, dwords(3)), emf_record(43, dwords(100, -100, 2000, -2000)),
            emf_record(17, dwords(6)), emf_record(17, dwords(1)),
            emf_record(35, floats(0.7, 0.7, -0.7, 0.7, 50, 0)), emf_record(43, dwords(0, 0, 30, 30)),
            emf_record(36, floats(2, 0, 0, 2, 0, 0) + dwords(2)), emf_record(36, floats(1, 0, 0, 1, 5, 5) + dwords(3)),
            emf_record(42, dwords(0, 0, 10, 10)), emf_record(36, floats(1, 0, 0, 1, 0, 0) + dwords(1)),
        ]),
        "text.emf": emf([
            emf_record(82, dwords(1) + logfontw(-16)), emf_record(37, dwords(1)), emf_record(24, dwords(0x800000)),
            emf_record(22, dwords(24)), text_w(10, 30, "Hello, \u0434\u0430 \u20ac"),
            emf_record(82, dwords(2) + logfontw(20, 2, "Symbol", 450)), emf_record(37, dwords(2)),
            emf_record(18, dwords(1)), text_w(10, 70, "\uf061\uf062", dx=False),
            emf_record(22, dwords(1 | 6)), emf_record(27, dwords(50, 90)), text_w(0, 0, "cp", options=6),
            emf_record(83, dwords(0, 0, 0, 0, 1) + floats(1, 1) + dwords(5, 95, 3, 76, 0, 0, 0, 0, 0, 0) + b"abc\0"),
            emf_record(70, dwords(8) + b"EMF+\x01\x40\x01\x00"),
        ]),
        "bitmaps.emf": emf([
            stretch(0, 0, 50, 50, info, bits), stretch(50, 0, -50, 50, bf_info, bf_bits, 0x00EE0086),
            emf_record(76, dwords(0, 0, 0, 0, 0, 60, 40, 40, 0x00F00021, 0, 0) + floats(1, 0, 0, 1, 0, 0) +
                       dwords(0, 0, 0, 0, 0, 0)),
            emf_record(94, dwords(3, 0, 24, len(info), 24 + len(info), len(bits)) + info + bits), emf_record(37, dwords(3)),
            emf_record(43, dwords(60, 60, 90, 90)),
            emf_record(80, dwords(0, 0, 0, 0, 60, 0, 0, 0, 4, 4, 76, len(info), 76 + len(info), len(bits), 0, 0, 4) +
                       info + bits),
        ]),
    }


for target, seeds in (("FuzzWmf", wmf_seeds()), ("FuzzEmf", emf_seeds())):
    folder = root / "fuzz" / "seeds" / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)
        print(f"{target}/{name}: {len(data)} bytes")
