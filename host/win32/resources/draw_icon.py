#!/usr/bin/env python3
"""Draws the program icon: a 256 x 256 RGBA picture stored as PNG inside a one-image .ico.

Usage: draw_icon.py OUTPUT.ico
The drawing is plain geometry, so the output is the same on every run.
"""
import struct
import sys
import zlib

SIZE = 256
SAMPLES = 3  # per axis, for smooth edges


def rounded_square(x, y, inset, radius):
    lo, hi = inset + radius, SIZE - inset - radius
    dx = max(lo - x, 0.0, x - hi)
    dy = max(lo - y, 0.0, y - hi)
    return dx * dx + dy * dy <= radius * radius and inset <= x <= SIZE - inset and inset <= y <= SIZE - inset


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


def shade(x, y):
    """Colour (r, g, b, a) of one sample point."""
    if not rounded_square(x, y, 8, 44):
        return (0, 0, 0, 0)
    # Background: deep blue at the top fading to teal at the bottom.
    t = y / SIZE
    background = (int(24 + 10 * t), int(74 + 90 * t), int(168 - 8 * t), 255)
    cx, cy = 128.0, 144.0
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    # Lens: a white ring around a light centre.
    if 60 ** 2 <= d2 <= 76 ** 2:
        return (255, 255, 255, 255)
    if d2 <= 30 ** 2:
        return (214, 238, 250, 255)
    # The vane: a pennant over the lens, pointing right.
    if 44 <= x <= 54 and 30 <= y <= 70:
        return (255, 255, 255, 255)
    if inside_triangle(x, y, (54, 30), (54, 62), (112, 46)):
        return (255, 196, 64, 255)
    return background


def render():
    rows = []
    step = 1.0 / SAMPLES
    count = SAMPLES * SAMPLES
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            r = g = b = a = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    cr, cg, cb, ca = shade(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            if a:
                row += bytes((r // a, g // a, b // a, a // count))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def ico(image):
    # One entry; 0 in the width and height bytes means 256.
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw_icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as out:
        out.write(ico(png(render())))


if __name__ == "__main__":
    main()
