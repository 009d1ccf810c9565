#!/usr/bin/env python3
"""Draws the trip card's bus-type icons (assets/bus/*.png) with no image library.

Each icon is a 64 x 64 side view in the app's colours: a body with windows and
wheels whose shape tells the bus types apart. Run from the repository root:
    python3 tools/make_bus_icons.py [output folder]
"""
import os, struct, sys, zlib

SIZE = 64
BLUE, WHITE, DARK, CLEAR = (52, 152, 219, 255), (255, 255, 255, 255), (44, 62, 80, 255), (0, 0, 0, 0)
ORANGE = (230, 126, 34, 255)


def inside_round_rect(x, y, box, r):
    x0, y0, x1, y1 = box
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


class Shape:
    """One bus: its body, window rows, door and wheels."""

    def __init__(self, body, radius, windows, door, wheels, colour=BLUE, stripe=None):
        self.body, self.radius, self.windows, self.door = body, radius, windows, door
        self.wheels, self.colour, self.stripe = wheels, colour, stripe

    def pixel(self, x, y):
        for wx, wy in self.wheels:
            d = (x - wx) ** 2 + (y - wy) ** 2
            if d <= 6 ** 2:
                return WHITE if d <= 2 ** 2 else DARK
        if not inside_round_rect(x, y, self.body, self.radius):
            return CLEAR
        for w in self.windows:
            if inside_round_rect(x, y, w, 1):
                return WHITE
        if self.door and inside_round_rect(x, y, self.door, 1):
            return WHITE
        if self.stripe and self.stripe[0] <= y <= self.stripe[1]:
            return ORANGE
        return self.colour


def window_row(x0, x1, y0, y1, count, gap=2):
    width = (x1 - x0 - gap * (count - 1)) / count
    return [(round(x0 + i * (width + gap)), y0, round(x0 + i * (width + gap) + width), y1) for i in range(count)]


SHAPES = {
    # A long coach with a row of windows and a door at the front.
    "normal_bus.png": Shape((4, 16, 60, 50), 6, window_row(8, 48, 21, 31, 5), (51, 21, 56, 44), [(16, 50), (48, 50)]),
    # A van: short, a sloping front and three windows.
    "hiace.png": Shape((8, 22, 56, 50), 9, window_row(14, 46, 27, 35, 3), (48, 27, 53, 44), [(19, 50), (45, 50)]),
    # A mid-size bus with a stripe along its side.
    "coaster.png": Shape((6, 18, 58, 50), 7, window_row(10, 46, 23, 32, 4), (49, 23, 54, 44), [(18, 50), (46, 50)],
                         stripe=(38, 41)),
    # Two decks of windows.
    "double_decker_bus.png": Shape((6, 6, 58, 52), 6, window_row(10, 54, 10, 19, 5) + window_row(10, 46, 27, 36, 4),
                                   (49, 27, 54, 46), [(17, 52), (47, 52)]),
    # A small bus: two windows and a tall roof.
    "mini_bus.png": Shape((12, 18, 52, 50), 8, window_row(16, 40, 23, 33, 2), (43, 23, 48, 44), [(21, 50), (43, 50)],
                          colour=(26, 188, 156, 255)),
}


def png(shape):
    rows = b"".join(b"\x00" + b"".join(bytes(shape.pixel(x, y)) for x in range(SIZE)) for y in range(SIZE))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join("assets", "bus")
    os.makedirs(folder, exist_ok=True)
    for name, shape in SHAPES.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(png(shape))


if __name__ == "__main__":
    main()
