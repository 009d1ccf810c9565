#!/usr/bin/env python3
"""Draws the app's bus logo (assets/images/bus_drawer.png) with no image library."""
import struct, sys, zlib

W = H = 300
BLUE, WHITE, DARK, CLEAR = (52, 152, 219, 255), (255, 255, 255, 255), (44, 62, 80, 255), (0, 0, 0, 0)

def inside_round_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def pixel(x, y):
    for wx in (70, 150):
        if (x - wx) ** 2 + (y - 228) ** 2 <= 22 ** 2:
            return DARK if (x - wx) ** 2 + (y - 228) ** 2 > 9 ** 2 else WHITE
    if inside_round_rect(x, y, 30, 70, 270, 225, 28):
        for i in range(4):
            if inside_round_rect(x, y, 48 + i * 48, 92, 84 + i * 48, 140, 6):
                return WHITE
        if inside_round_rect(x, y, 222, 92, 254, 190, 6):
            return WHITE
        if 160 <= y <= 168 and 40 <= x <= 212:
            return WHITE
        return BLUE
    return CLEAR

rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(W)) for y in range(H))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)) \
      + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
open(sys.argv[1] if len(sys.argv) > 1 else "assets/images/bus_drawer.png", "wb").write(png)
