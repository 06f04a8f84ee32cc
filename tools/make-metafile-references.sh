#!/usr/bin/env bash
# Renders every metafile of the corpus (../shared/corpus/metafiles/*.wmf, *.emf) with LibreOffice
# headless and keeps a small normalised copy as tests/data/metafiles/NAME.png: the page LibreOffice
# exports is put on white, cropped to what is drawn and scaled down to fit in 200 x 200. The GUI
# test compares our rendering, normalised the same way, with these.
#   bash tools/make-metafile-references.sh [CORPUS_DIR]
# Needs soffice (libreoffice-draw-nogui) and python3. Run offline; commit the PNG files it writes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$root/../shared/corpus}
out=$root/tests/data/metafiles
command -v soffice >/dev/null || { echo "soffice is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/home" "$work/png"
shopt -s nullglob
files=("$corpus"/metafiles/*.wmf "$corpus"/metafiles/*.emf)
[ ${#files[@]} -gt 0 ] || { echo "no metafiles in $corpus/metafiles" >&2; exit 1; }
for f in "${files[@]}"; do
  HOME="$work/home" timeout 300 soffice --headless --norestore --convert-to png --outdir "$work/png" "$f" >/dev/null 2>&1 ||
    echo "soffice failed on $(basename "$f")" >&2
done
python3 - "$work/png" "$out" <<'EOF'
import os, struct, sys, zlib

def read_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG')
    at, idat, palette, trns = 8, b'', None, None
    while at < len(data):
        n, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        at += 12 + n
        if kind == b'IHDR':
            w, h, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b'tRNS':
            trns = body
        elif kind == b'IDAT':
            idat += body
    if depth != 8 or interlace:
        raise ValueError('unsupported PNG form')
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    raw = zlib.decompress(idat)
    stride = w * channels
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(h):
        f, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    pixels = []  # on white
    for line in rows:
        out = []
        for x in range(w):
            px = line[x * channels:(x + 1) * channels]
            if ctype == 0: r = g = b = px[0]; alpha = 255
            elif ctype == 4: r = g = b = px[0]; alpha = px[1]
            elif ctype == 2: r, g, b = px; alpha = 255
            elif ctype == 6: r, g, b, alpha = px
            else:
                r, g, b = palette[px[0]]
                alpha = trns[px[0]] if trns and px[0] < len(trns) else 255
            out.append(tuple((v * alpha + 255 * (255 - alpha)) // 255 for v in (r, g, b)))
        pixels.append(out)
    return w, h, pixels

def normalise(w, h, pixels, limit=200, white=250):
    xs = [x for y in range(h) for x in range(w) if min(pixels[y][x]) < white]
    if not xs:
        return 1, 1, [[(255, 255, 255)]]
    ys = [y for y in range(h) if any(min(p) < white for p in pixels[y])]
    left, right, top, bottom = min(xs), max(xs) + 1, ys[0], ys[-1] + 1
    cw, ch = right - left, bottom - top
    scale = min(1.0, limit / cw, limit / ch)
    ow, oh = max(1, round(cw * scale)), max(1, round(ch * scale))
    out = []
    for oy in range(oh):
        y0, y1 = top + oy * ch // oh, top + max(oy * ch // oh + 1, (oy + 1) * ch // oh)
        row = []
        for ox in range(ow):
            x0, x1 = left + ox * cw // ow, left + max(ox * cw // ow + 1, (ox + 1) * cw // ow)
            n, s = 0, [0, 0, 0]
            for y in range(y0, y1):
                for x in range(x0, x1):
                    p = pixels[y][x]
                    s[0] += p[0]; s[1] += p[1]; s[2] += p[2]; n += 1
            row.append(tuple(v // n for v in s))
        out.append(row)
    return ow, oh, out

def write_png(path, w, h, pixels):
    raw = b''.join(b'\0' + bytes(v for p in row for v in p) for row in pixels)
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))

src, dst = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(src)):
    w, h, pixels = normalise(*read_png(os.path.join(src, name)))
    write_png(os.path.join(dst, name), w, h, pixels)
    print(f'{name}: {w} x {h}')
EOF
