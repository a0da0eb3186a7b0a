#!/usr/bin/env python3
"""Draws the Windows program's icon: a brand-yellow rounded square with a dark open ring and a centre dot, in
seven sizes from 16 to 256 pixels, and writes them as one .ico file of PNG images.

    tools/hosticon/make_host_icon.py src/host/windows/corvane.ico
"""
import math
import struct
import sys
import zlib

SIZES = [16, 24, 32, 48, 64, 128, 256]
YELLOW = (0xFF, 0xD2, 0x1F)
DARK = (0x1F, 0x1C, 0x10)
SUPERSAMPLE = 4


def coverage(size):
    """Per pixel: (alpha of the square, alpha of the dark mark), each 0..1, sampled SUPERSAMPLE^2 times."""
    n = SUPERSAMPLE
    out = []
    radius = 0.22  # corner radius of the square, as a share of the side
    for py in range(size):
        row = []
        for px in range(size):
            square = mark = 0
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    # Rounded square filling the image.
                    dx = max(radius - x, x - (1 - radius), 0)
                    dy = max(radius - y, y - (1 - radius), 0)
                    if dx * dx + dy * dy > radius * radius:
                        continue
                    square += 1
                    cx, cy = x - 0.5, y - 0.5
                    r = math.hypot(cx, cy)
                    angle = math.degrees(math.atan2(-cy, cx))
                    ring = 0.21 <= r <= 0.33 and not (-40 <= angle <= 40)
                    dot = r <= 0.09
                    if ring or dot:
                        mark += 1
            row.append((square / (n * n), mark / (n * n)))
        out.append(row)
    return out


def png(size):
    rows = b""
    for row in coverage(size):
        rows += b"\x00"
        for square, mark in row:
            if square == 0:
                rows += bytes((0, 0, 0, 0))
                continue
            share = mark / square
            rgb = [round(YELLOW[i] * (1 - share) + DARK[i] * share) for i in range(3)]
            rows += bytes(rgb + [round(255 * square)])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


def ico(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries = b""
    for size, data in images:
        side = 0 if size == 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return head + entries + b"".join(data for _, data in images)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(ico([(s, png(s)) for s in SIZES]))
