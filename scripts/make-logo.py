#!/usr/bin/env python3
"""Draws the program's logo, share/sikvo-logo.png (96 x 96): a rounded
blue square with a rising line of points. Standard library only."""
import math
import os
import struct
import zlib

W = H = 96
BG = (0x2a, 0x5d, 0x9f)
FG = (0xff, 0xff, 0xff)
ACCENT = (0xf2, 0xb1, 0x34)
POINTS = [(16, 70), (32, 58), (46, 62), (60, 40), (78, 24)]


def inside_rounded(x, y, r=16):
    cx = min(max(x, r), W - 1 - r)
    cy = min(max(y, r), H - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def seg_dist(px, py, a, b):
    (x1, y1), (x2, y2) = a, b
    dx, dy = x2 - x1, y2 - y1
    t = max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(px - x1 - t * dx, py - y1 - t * dy)


def pixel(x, y):
    if not inside_rounded(x, y):
        return (0, 0, 0, 0)
    for (px, py) in POINTS:
        if math.hypot(x - px, y - py) <= 5:
            return ACCENT + (255,)
    d = min(seg_dist(x, y, POINTS[i], POINTS[i + 1]) for i in range(len(POINTS) - 1))
    if d <= 2.2:
        return FG + (255,)
    if y == 80 and 12 <= x <= 84:
        return FG + (160,)
    return BG + (255,)


def png(path):
    raw = b"".join(b"\0" + bytes(c for x in range(W) for c in pixel(x, y)) for y in range(H))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    png(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "share", "sikvo-logo.png"))
