#!/usr/bin/env python3
"""Draws the app's logo for dark backgrounds: a rounded amber badge holding a white road that
bends into the distance, with a location dot. Writes assets/brand/logo-dark.png (RGBA, 4x
supersampled). Usage: make_logo.py [OUT_PNG] [SIZE]"""
import math
import struct
import sys
import zlib

AMBER = (255, 179, 0)
WHITE = (255, 255, 255)
DARK = (33, 33, 33)


def inside_rounded(x, y, size, radius):
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y, s):
    """The colour at (x, y) of an s-by-s picture, or None outside the badge."""
    if not inside_rounded(x, y, s, s * 0.22):
        return None
    u, v = x / s, y / s
    # The road: a band whose centre bends from lower left towards the top right, narrowing.
    t = 1.0 - v
    centre = 0.42 + 0.18 * math.sin(t * math.pi * 0.9)
    half = 0.20 - 0.15 * t
    if 0.12 < v < 0.98 and abs(u - centre) < half:
        # a dashed centre line
        if abs(u - centre) < 0.018 + 0.01 * (1 - t) and int(v * 10) % 2 == 0:
            return AMBER
        return DARK
    # The location dot at the top right.
    if (u - 0.74) ** 2 + (v - 0.26) ** 2 < 0.11 ** 2:
        if (u - 0.74) ** 2 + (v - 0.26) ** 2 < 0.045 ** 2:
            return AMBER
        return WHITE
    return AMBER


def draw(size, ss=4):
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(ss):
                for sx in range(ss):
                    c = colour_at((px + (sx + 0.5) / ss) * ss, (py + (sy + 0.5) / ss) * ss, size * ss)
                    if c:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 1
            n = acc[3]
            if n:
                row += bytes([acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // (ss * ss)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b''.join(rows)


def png(size, data):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(data, 9)) + chunk(b'IEND', b''))


if __name__ == '__main__':
    out = sys.argv[1] if len(sys.argv) > 1 else 'assets/brand/logo-dark.png'
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 156
    with open(out, 'wb') as f:
        f.write(png(size, draw(size)))
