#!/usr/bin/env python3
"""Draws the About window's two pictures and writes them as PNG with alpha:
about_icon.png (108 x 108, a microcontroller board on a rounded purple tile) and
about_logo.png (96 x 40, the maker's word mark).

Shapes are tested at 4 x 4 points per pixel, so edges come out smooth. The output is the same
byte for byte on every run; `--check` compares it with the files beside this script instead of
writing them.
"""
import math
import os
import struct
import sys
import zlib

SAMPLES = 4


# ---- shapes: each answers whether a point (in pixels) lies inside it -------------------------

def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        dx = max(x0 + r - x, 0.0, x - (x1 - r))
        dy = max(y0 + r - y, 0.0, y - (y1 - r))
        return dx * dx + dy * dy <= r * r
    return inside, (x0, y0, x1, y1)


def circle(cx, cy, r):
    return (lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r), (cx - r, cy - r, cx + r, cy + r)


def strokes(polylines, width):
    """Round-capped strokes along polylines of (x, y) points."""
    segments = []
    for line in polylines:
        segments += list(zip(line, line[1:])) or [(line[0], line[0])]
    half = width / 2.0

    def inside(x, y):
        for (ax, ay), (bx, by) in segments:
            vx, vy = bx - ax, by - ay
            length2 = vx * vx + vy * vy
            t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / length2))
            px, py = ax + t * vx - x, ay + t * vy - y
            if px * px + py * py <= half * half:
                return True
        return False
    xs = [p[0] for line in polylines for p in line]
    ys = [p[1] for line in polylines for p in line]
    return inside, (min(xs) - half, min(ys) - half, max(xs) + half, max(ys) + half)


def rect(x0, y0, x1, y1):
    return rounded_rect(x0, y0, x1, y1, 0.0)


# ---- painting ---------------------------------------------------------------------------------

def paint(width, height, layers):
    """layers: (shape, colour) from bottom to top; colour is (r, g, b, a) or a function of (x, y)
    giving one. Returns rows of RGBA bytes, not premultiplied."""
    rows = []
    step = 1.0 / SAMPLES
    for py in range(height):
        row = bytearray()
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied sums
            hits = [layer for layer in layers
                    if layer[0][1][0] <= px + 1 and layer[0][1][2] >= px
                    and layer[0][1][1] <= py + 1 and layer[0][1][3] >= py]
            for sy in range(SAMPLES):
                y = py + (sy + 0.5) * step
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) * step
                    r = g = b = a = 0.0
                    for (inside, _), colour in hits:
                        if not inside(x, y):
                            continue
                        cr, cg, cb, ca = colour(x, y) if callable(colour) else colour
                        fa = ca / 255.0
                        r, g, b = cr * fa + r * (1 - fa), cg * fa + g * (1 - fa), cb * fa + b * (1 - fa)
                        a = fa + a * (1 - fa)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha <= 0:
                row += bytes(4)
            else:
                row += bytes(min(255, round(c / n / alpha)) for c in acc[:3]) + bytes([round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


# ---- the product icon -------------------------------------------------------------------------

def icon():
    def tile_colour(x, y):
        t = (x + y) / 216.0  # lighter at the top left
        return (round(0x8A - 0x3A * t), round(0x4C - 0x2C * t), round(0xF0 - 0x48 * t), 255)

    gold = (0xF2, 0xC1, 0x4E, 255)
    board = (0x16, 0x8F, 0x7A, 255)
    board_edge = (0x0E, 0x5E, 0x51, 255)
    trace = (0x5F, 0xD0, 0xB5, 255)
    layers = [
        (rounded_rect(0, 0, 108, 108, 22), tile_colour),
        # a soft shadow under the board
        (rounded_rect(19, 31, 93, 85, 6), (0x2A, 0x10, 0x5E, 110)),
        (rounded_rect(16, 27, 90, 81, 6), board_edge),
        (rounded_rect(17.5, 28.5, 88.5, 79.5, 5), board),
        # USB socket on the left edge
        (rect(9, 38, 27, 52), (0xC9, 0xCE, 0xD6, 255)),
        (rect(11, 41, 25, 49), (0x8A, 0x91, 0x9C, 255)),
        # traces from the chip to the headers
        (strokes([[(50, 36), (50, 46)], [(58, 36), (58, 46)], [(66, 36), (66, 46)],
                  [(50, 60), (50, 70)], [(58, 60), (58, 70)], [(66, 60), (66, 70)],
                  [(74, 53), (84, 53), (84, 62)], [(27, 45), (36, 45), (40, 49)]], 1.6), trace),
        # the microcontroller with its legs
        (strokes([[(x, 43), (x, 63)] for x in (46, 51, 56, 61, 66, 71)], 1.8), (0xD8, 0xDC, 0xE2, 255)),
        (rounded_rect(42, 46, 76, 60, 2), (0x22, 0x22, 0x2A, 255)),
        (circle(46.5, 50.5, 1.5), (0x55, 0x55, 0x60, 255)),
        # header pins along the top and bottom edges
    ] + [(rect(x, 31, x + 3.4, 34.4), gold) for x in range(22, 86, 6)] \
      + [(rect(x, 73.6, x + 3.4, 77), gold) for x in range(40, 86, 6)] + [
        # mounting holes
        (circle(22, 74.5, 3), gold), (circle(22, 74.5, 1.6), board_edge),
        # an LED, lit
        (circle(31, 63, 4.2), (0xFF, 0x9F, 0x3A, 90)),
        (circle(31, 63, 2.4), (0xFF, 0xB8, 0x4D, 255)),
        (circle(30.3, 62.3, 0.9), (0xFF, 0xF1, 0xC8, 255)),
        # a reset button
        (rect(78, 66, 85, 71), (0xC9, 0xCE, 0xD6, 255)),
        (circle(81.5, 68.5, 1.8), (0x8C, 0x1D, 0x2B, 255)),
    ]
    return paint(108, 108, layers)


# ---- the maker's word mark --------------------------------------------------------------------

# Letters as polylines in a unit box, y downwards.
GLYPHS = {
    "V": [[(0, 0), (0.5, 1), (1, 0)]],
    "E": [[(0.9, 0), (0, 0), (0, 1), (0.9, 1)], [(0, 0.5), (0.75, 0.5)]],
    "X": [[(0, 0), (1, 1)], [(1, 0), (0, 1)]],
    "O": [[(0.5 + 0.5 * math.cos(2 * math.pi * i / 32), 0.5 + 0.5 * math.sin(2 * math.pi * i / 32))
           for i in range(33)]],
    "R": [[(0, 1), (0, 0), (0.62, 0), (0.86, 0.1), (0.92, 0.26), (0.86, 0.41), (0.62, 0.5), (0, 0.5)],
          [(0.5, 0.5), (0.95, 1)]],
    "I": [[(0.5, 0), (0.5, 1)]],
    "A": [[(0, 1), (0.5, 0), (1, 1)], [(0.24, 0.62), (0.76, 0.62)]],
    "L": [[(0, 0), (0, 1), (0.9, 1)]],
    "B": [[(0, 0), (0, 1), (0.66, 1), (0.9, 0.9), (0.96, 0.74), (0.9, 0.59), (0.66, 0.5), (0, 0.5)],
          [(0, 0), (0.6, 0), (0.82, 0.09), (0.87, 0.25), (0.82, 0.41), (0.6, 0.5)]],
    "S": [[(0.95, 0.14), (0.78, 0.02), (0.3, 0), (0.08, 0.1), (0.04, 0.28), (0.2, 0.44), (0.8, 0.56),
           (0.96, 0.72), (0.92, 0.9), (0.7, 1), (0.22, 1), (0.02, 0.86)]],
}
GLYPH_WIDTH = {"I": 0.0, "O": 1.1}


def word(text, x, y, height, width, gap):
    """Polylines for text set at (x, y), letters `height` high and `width` wide."""
    lines = []
    for ch in text:
        w = width * GLYPH_WIDTH.get(ch, 1.0)
        lines += [[(x + px * w, y + py * height) for px, py in line] for line in GLYPHS[ch]]
        x += w + gap
    return lines, x - gap


def logo():
    ink = (0x4A, 0x1F, 0x9E, 255)
    accent = (0x8A, 0x4C, 0xF0, 255)
    big, big_end = word("VEXORIA", 5, 6, 15, 9.6, 3.4)
    small, small_end = word("LABS", 0, 27, 7, 5, 3.2)
    shift = big_end - small_end  # "LABS" ends under the last letter
    small = [[(px + shift, py) for px, py in line] for line in small]
    layers = [
        (strokes(big, 2.6), ink),
        (strokes([[(5, 30.5), (shift - 5, 30.5)]], 1.4), accent),
        (strokes(small, 1.5), accent),
    ]
    return paint(96, 40, layers)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    files = {"about_icon.png": png(108, 108, icon()), "about_logo.png": png(96, 40, logo())}
    if "--check" in argv:
        stale = [name for name, data in files.items()
                 if not os.path.exists(os.path.join(here, name))
                 or open(os.path.join(here, name), "rb").read() != data]
        for name in stale:
            print(f"FAIL: {name} differs from what make_artwork.py draws")
        print(f"{len(files) - len(stale)} passed, {len(stale)} failed")
        return 1 if stale else 0
    for name, data in files.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
