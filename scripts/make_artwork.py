#!/usr/bin/env python3
"""Draws the installer's icon (resource 100) and side picture (resource 101).

Writes src/ui/win32/resources/kezsfx.ico (16x16 and 32x32 at 8 bits per pixel, each
with a palette of its own anti-aliased colours; no 4-bit images: the systems the stub
supports have no 16-colour displays, and Windows reduces the colours of an icon itself
where it must) and src/ui/win32/resources/side.bmp (93x302, 16 colours, run-length
coded: the ground is dithered in a 2x2 pattern, which RLE4 stores compactly, and
every byte counts in the stub). Standard library only; the outputs are committed,
so the build never runs this.

    python3 scripts/make_artwork.py [output-folder]
"""
import os
import struct
import sys

# ---------------------------------------------------------------- drawing ----


class Canvas:
    """RGBA float canvas; shapes are rendered with n x n supersampling."""

    def __init__(self, w, h, samples=4):
        self.w, self.h, self.n = w, h, samples
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(w)] for _ in range(h)]

    def _blend(self, x, y, rgb, cover):
        if cover <= 0:
            return
        r, g, b, a = self.px[y][x]
        sr, sg, sb = (c / 255.0 for c in rgb)
        na = cover + a * (1 - cover)
        if na <= 0:
            return
        mix = lambda s, d: (s * cover + d * a * (1 - cover)) / na
        self.px[y][x] = (mix(sr, r), mix(sg, g), mix(sb, b), na)

    def shape(self, inside, rgb, box=None):
        """Fills every pixel whose sub-samples satisfy inside(x, y)."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(x1) + 1), min(self.h, int(y1) + 1)
        n = self.n
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if inside(x + (sx + 0.5) / n, y + (sy + 0.5) / n):
                            hits += 1
                self._blend(x, y, rgb, hits / (n * n))

    def polygon(self, pts, rgb):
        def inside(px, py):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c

        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.shape(inside, rgb, (min(xs), min(ys), max(xs), max(ys)))

    def rgba8(self, x, y, background=None):
        r, g, b, a = self.px[y][x]
        if background is not None:
            br, bg, bb = (c / 255.0 for c in background)
            r, g, b, a = r * a + br * (1 - a), g * a + bg * (1 - a), b * a + bb * (1 - a), 1.0
        return tuple(int(round(c * 255)) for c in (r, g, b)) + (int(round(a * 255)),)


def scaled(pts, s, dx=0.0, dy=0.0):
    return [(x * s + dx, y * s + dy) for x, y in pts]


# The emblem: an open carton with an arrow dropping into it, drawn on a 32-unit grid.
TOP_L, TOP_R = (170, 120, 60), (120, 80, 36)
FRONT, SIDE = (214, 160, 90), (176, 124, 62)
TAPE = (236, 204, 150)
ARROW, ARROW_EDGE = (40, 150, 60), (16, 92, 32)
OUTLINE = (70, 44, 20)


def draw_emblem(c, s, dx=0.0, dy=0.0):
    P = lambda pts, rgb: c.polygon(scaled(pts, s, dx, dy), rgb)
    # Carton body, outline first so it shows as a thin dark rim.
    P([(2.5, 13.5), (16, 19), (29.5, 13.5), (29.5, 27), (16, 31.5), (2.5, 27)], OUTLINE)
    P([(3.5, 14.5), (16, 19.6), (16, 30.4), (3.5, 26.3)], FRONT)
    P([(16, 19.6), (28.5, 14.5), (28.5, 26.3), (16, 30.4)], SIDE)
    # Inside of the open top, and the flaps.
    P([(3.5, 14.3), (16, 9.2), (28.5, 14.3), (16, 19.4)], TOP_R)
    P([(3.5, 14.3), (16, 9.2), (16, 12.2), (7.6, 15.6)], TOP_L)
    P([(2.5, 13.2), (4.2, 14.9), (1.4, 19.4), (-0.4, 17.8)], FRONT)
    P([(29.5, 13.2), (27.8, 14.9), (30.6, 19.4), (32.4, 17.8)], SIDE)
    # A strip of tape down the front edge.
    P([(14.8, 20.0), (17.2, 20.0), (17.2, 30.0), (14.8, 30.8)], TAPE)
    # The arrow, coming down into the carton.
    P([(12.2, 0.5), (19.8, 0.5), (19.8, 8.5), (24.6, 8.5), (16, 17.2), (7.4, 8.5), (12.2, 8.5)], ARROW_EDGE)
    P([(13.2, 1.5), (18.8, 1.5), (18.8, 9.5), (22.2, 9.5), (16, 15.8), (9.8, 9.5), (13.2, 9.5)], ARROW)


# ------------------------------------------------------------ colour maps ----

VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def nearest(palette, rgb):
    best, best_d = 0, None
    for i, p in enumerate(palette):
        d = sum((a - b) ** 2 for a, b in zip(p, rgb))
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def emblem_palette():
    cols = [(0, 0, 0), OUTLINE, TOP_R, TOP_L, SIDE, FRONT, TAPE, ARROW_EDGE, ARROW,
            (255, 255, 255)]
    return cols + [(0, 0, 0)] * (16 - len(cols))


# ------------------------------------------------------------ file writers ----


def dib_rows(w, h, row_bytes):
    """Rows bottom-up, each padded to 4 bytes."""
    out = b""
    for y in range(h - 1, -1, -1):
        r = row_bytes(y)
        out += r + b"\0" * ((4 - len(r) % 4) % 4)
    return out


def pack4(indices):
    if len(indices) % 2:
        indices = indices + [0]
    return bytes((indices[i] << 4) | indices[i + 1] for i in range(0, len(indices), 2))


def pack1(bits):
    out = bytearray()
    for i in range(0, len(bits), 8):
        v = 0
        for j, b in enumerate(bits[i:i + 8]):
            v |= b << (7 - j)
        out.append(v)
    return bytes(out)


# Palette sizes of the 8-bit images.
ICON_COLOURS = {16: 48, 32: 96}


def icon_image(size, bpp):
    c = Canvas(size, size, samples=4 if bpp == 8 else 1)
    draw_emblem(c, size / 32.0)
    pix = [[c.rgba8(x, y) for x in range(size)] for y in range(size)]
    opaque = lambda p: p[3] >= (96 if bpp == 8 else 128)
    if bpp == 8:
        # Edge pixels blend with a light face colour, the usual ground of an icon. The
        # blends are few: the most frequent ones make the palette (every byte of it
        # counts in the stub), the rest take the nearest.
        ground = (236, 233, 216)
        solid = [[c.rgba8(x, y, ground)[:3] for x in range(size)] for y in range(size)]
        count = {}
        for y in range(size):
            for x in range(size):
                if opaque(pix[y][x]):
                    count[solid[y][x]] = count.get(solid[y][x], 0) + 1
        pal = [(0, 0, 0)] + sorted(count, key=lambda k: (-count[k], k))[:ICON_COLOURS[size] - 1]
        index = {rgb: nearest(pal[1:], rgb) + 1 for rgb in count}
        xor = dib_rows(size, size, lambda y: bytes(
            index[solid[y][x]] if opaque(pix[y][x]) else 0 for x in range(size)))
    else:
        pal = emblem_palette()
        xor = dib_rows(size, size, lambda y: pack4([
            nearest(pal[1:10], p[:3]) + 1 if opaque(p) else 0 for p in pix[y]]))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in pal)
    mask = dib_rows(size, size, lambda y: pack1([0 if opaque(p) else 1 for p in pix[y]]))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0,
                         len(xor) + len(mask), 0, 0, len(pal), 0)
    return header + palette + xor + mask


def write_ico(path):
    images = [(16, 8), (32, 8)]
    blobs = [icon_image(s, b) for s, b in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (s, b), blob in zip(images, blobs):
        out += struct.pack("<BBBBHHII", s, s, 16 if b == 4 else 0, 0, 1, b, len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(out + b"".join(blobs))


# ----------------------------------------------------------- side picture ----

# A small 5x7 pixel font for the name on the picture.
FONT = {
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
}

SIDE_W, SIDE_H = 93, 302
BAYER2 = [[0, 8], [12, 4]]


def side_palette():
    # Six shades of the blue ground, the emblem's colours and white.
    blues = [(10, 30, 80), (16, 46, 110), (24, 66, 140), (34, 88, 168), (48, 112, 192),
             (70, 140, 214)]
    return blues + [OUTLINE, TOP_R, SIDE, FRONT, TAPE, ARROW_EDGE, ARROW, (160, 190, 230),
                    (255, 255, 255), (0, 0, 0)]


def rle4_row(p):
    """One row in BI_RLE4: runs of two alternating colours, literal stretches for
    the rest, then the end-of-line escape."""
    out = bytearray()
    literal = []

    def flush():
        nonlocal literal
        while literal:
            chunk, literal = literal[:252], literal[252:]
            if len(chunk) >= 3:
                packed = pack4(chunk)
                out.extend((0, len(chunk)))
                out.extend(packed + (b"\0" if len(packed) % 2 else b""))
            else:
                for c in chunk:
                    out.extend((1, c << 4))

    i, n = 0, len(p)
    while i < n:
        a, b = p[i], p[i + 1] if i + 1 < n else p[i]
        j = i
        while j < n and j - i < 255 and p[j] == (a if (j - i) % 2 == 0 else b):
            j += 1
        if j - i >= 6:
            flush()
            out.extend((j - i, (a << 4) | b))
            i = j
        else:
            literal.append(p[i])
            i += 1
    flush()
    out.extend((0, 0))
    return bytes(out)


def rle4(grid):
    """Bottom-up rows, then the end-of-bitmap escape."""
    return b"".join(rle4_row(grid[y]) for y in range(len(grid) - 1, -1, -1)) + b"\0\1"


def write_side_bmp(path):
    pal = side_palette()
    blues = pal[:6]
    grid = [[0] * SIDE_W for _ in range(SIDE_H)]
    # Ground: a gradient through the blues, lighter towards the top right, with an
    # ordered 2x2 dither between neighbouring shades.
    for y in range(SIDE_H):
        for x in range(SIDE_W):
            t = (1 - y / (SIDE_H - 1)) * 0.85 + (x / (SIDE_W - 1)) * 0.15
            level = t * (len(blues) - 1)
            lo = int(level)
            frac = level - lo
            pick = lo + (1 if frac * 16 > BAYER2[y % 2][x % 2] + 2.0 and lo + 1 < len(blues) else 0)
            grid[y][x] = pick
    # The emblem near the bottom, drawn at 64 pixels on a soft halo.
    c = Canvas(SIDE_W, SIDE_H, samples=3)
    cx, cy, r = SIDE_W / 2.0, 232.0, 38.0
    c.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 < r * r, (70, 140, 214),
            (cx - r, cy - r, cx + r, cy + r))
    draw_emblem(c, 2.0, cx - 32, cy - 32)
    for y in range(SIDE_H):
        for x in range(SIDE_W):
            p = c.rgba8(x, y)
            if p[3] >= 128:
                grid[y][x] = nearest(pal[:15], p[:3])
    # The name, in white with a dark shadow, two lines near the top.
    def text(word, top, scale):
        width = len(word) * 6 * scale - scale
        left = (SIDE_W - width) // 2
        for i, ch in enumerate(word):
            for gy, row in enumerate(FONT[ch]):
                for gx, bit in enumerate(row):
                    if bit != "1":
                        continue
                    for sy in range(scale):
                        for sx in range(scale):
                            x = left + (i * 6 + gx) * scale + sx
                            y = top + gy * scale + sy
                            if x + 1 < SIDE_W and y + 1 < SIDE_H:
                                grid[y + 1][x + 1] = 0
                                grid[y][x] = 14
    text("MOSK", 28, 3)
    text("SFX", 58, 3)
    # A thin light rule under the name.
    for x in range(18, SIDE_W - 18):
        grid[86][x] = 13
    pixels = rle4(grid)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in pal)
    info = struct.pack("<IiiHHIIiiII", 40, SIDE_W, SIDE_H, 1, 4, 2, len(pixels), 2835, 2835, 16, 16)
    offset = 14 + len(info) + len(palette)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(head + info + palette + pixels)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "src", "ui", "win32", "resources")
    write_ico(os.path.join(out, "kezsfx.ico"))
    write_side_bmp(os.path.join(out, "side.bmp"))


if __name__ == "__main__":
    main()
