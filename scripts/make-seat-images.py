#!/usr/bin/env python3
"""Draws the seat map's and the seat page's small images (plain shapes, no
text) into assets/seats/ and assets/images/. Run from the repository root;
the PNGs it writes are committed, so a build never needs it."""
import math
import os
import struct
import zlib

SIZE = 96


def png(path, pixels, size=SIZE):
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def hexrgb(h):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def canvas():
    return [[(0, 0, 0, 0) for _ in range(SIZE)] for _ in range(SIZE)]


def blend(img, x, y, rgb, alpha):
    if not (0 <= x < SIZE and 0 <= y < SIZE) or alpha <= 0:
        return
    r0, g0, b0, a0 = img[y][x]
    a = alpha + a0 / 255 * (1 - alpha)
    if a == 0:
        return
    mix = lambda c, c0: round((c * alpha + c0 * a0 / 255 * (1 - alpha)) / a)
    img[y][x] = (mix(rgb[0], r0), mix(rgb[1], g0), mix(rgb[2], b0), round(a * 255))


def coverage(inside, x, y, n=4):
    hits = sum(inside(x + (i + 0.5) / n, y + (j + 0.5) / n) for i in range(n) for j in range(n))
    return hits / (n * n)


def fill(img, inside, colour):
    rgb = hexrgb(colour)
    for y in range(SIZE):
        for x in range(SIZE):
            blend(img, x, y, rgb, coverage(inside, x, y))


def rrect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def seat(body, edge, mark=None):
    """A seat seen from above: backrest at the top, cushion, two armrests."""
    img = canvas()
    fill(img, rrect(14, 8, 82, 30, 8), edge)           # backrest
    fill(img, rrect(18, 26, 78, 82, 10), body)         # cushion
    fill(img, rrect(8, 34, 22, 86, 6), edge)           # armrests
    fill(img, rrect(74, 34, 88, 86, 6), edge)
    if mark == "dot":
        fill(img, circle(48, 54, 9), "#FFFFFF")
    elif mark == "cross":
        fill(img, lambda x, y: abs((x - 48) - (y - 54)) < 4 and abs(x - 48) < 16, "#FFFFFF")
        fill(img, lambda x, y: abs((x - 48) + (y - 54)) < 4 and abs(x - 48) < 16, "#FFFFFF")
    elif mark == "star":
        pts = []
        for k in range(10):
            ang = -math.pi / 2 + k * math.pi / 5
            rad = 14 if k % 2 == 0 else 6
            pts.append((48 + rad * math.cos(ang), 54 + rad * math.sin(ang)))
        fill(img, polygon(pts), "#FFFFFF")
    return img


def polygon(pts):
    def inside(x, y):
        c = False
        for i in range(len(pts)):
            (x1, y1), (x2, y2) = pts[i], pts[i - 1]
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                c = not c
        return c
    return inside


def wheel():
    img = canvas()
    fill(img, ring(48, 48, 32, 42), "#37474F")
    fill(img, circle(48, 48, 9), "#37474F")
    fill(img, lambda x, y: abs(y - 48) < 4 and 8 < x < 88, "#37474F")
    fill(img, lambda x, y: abs(x - 48) < 4 and 48 < y < 88, "#37474F")
    return img


def door():
    img = canvas()
    fill(img, rrect(22, 8, 74, 88, 4), "#8D6E63")
    fill(img, rrect(28, 14, 68, 82, 3), "#BCAAA4")
    fill(img, circle(60, 50, 4), "#5D4037")
    return img


def wc():
    img = canvas()
    fill(img, rrect(10, 10, 86, 86, 12), "#0288D1")
    fill(img, circle(34, 28, 7), "#FFFFFF")           # figure
    fill(img, rrect(26, 38, 42, 70, 4), "#FFFFFF")
    fill(img, circle(62, 28, 7), "#FFFFFF")           # figure in a dress
    fill(img, polygon([(62, 36), (74, 64), (50, 64)]), "#FFFFFF")
    fill(img, lambda x, y: abs(x - 48) < 1.5 and 20 < y < 76, "#FFFFFF")
    return img


def icon(draw):
    img = canvas()
    draw(img)
    return img


def amenities(img):
    fill(img, ring(48, 60, 22, 30), "#FFFFFF")        # wifi arcs
    fill(img, circle(48, 72, 7), "#FFFFFF")
    fill(img, ring(48, 72, 36, 42), "#FFFFFF")


def stops(img):
    fill(img, circle(48, 36, 22), "#FFFFFF")
    fill(img, polygon([(30, 46), (66, 46), (48, 88)]), "#FFFFFF")
    fill(img, circle(48, 36, 9), "#6293FB")


def policies(img):
    fill(img, rrect(22, 10, 74, 86, 6), "#FFFFFF")
    for y0 in (28, 44, 60):
        fill(img, rrect(32, y0, 64, y0 + 5, 2), "#6293FB")


def rating(img):
    pts = []
    for k in range(10):
        ang = -math.pi / 2 + k * math.pi / 5
        rad = 40 if k % 2 == 0 else 17
        pts.append((48 + rad * math.cos(ang), 52 + rad * math.sin(ang)))
    fill(img, polygon(pts), "#FFFFFF")


def photos(img):
    fill(img, rrect(8, 20, 88, 80, 8), "#FFFFFF")
    fill(img, polygon([(16, 72), (40, 42), (60, 72)]), "#6293FB")
    fill(img, polygon([(44, 72), (64, 52), (80, 72)]), "#6293FB")
    fill(img, circle(70, 34, 6), "#6293FB")


SEATS = {
    # drawn on the seat map
    "seats/economy_class.png": seat("#A5D6A7", "#66BB6A"),
    "seats/platinum_class.png": seat("#FFE082", "#FFB300", "star"),
    "seats/seat_booked.png": seat("#BDBDBD", "#9E9E9E", "cross"),
    "seats/seat_under_process.png": seat("#43A047", "#1B5E20", "dot"),
    "seats/under_process_premium_seat.png": seat("#FB8C00", "#E65100", "star"),
    "seats/entry_door.png": door(),
    "seats/icon_wc.png": wc(),
    # the seat legend's own set
    "seats/seat_economy.png": seat("#A5D6A7", "#66BB6A"),
    "seats/seat_premium.png": seat("#FFE082", "#FFB300", "star"),
    "seats/seat_under_process_premium.png": seat("#FB8C00", "#E65100", "star"),
    "seats/seat_unavailable.png": seat("#EEEEEE", "#BDBDBD", "cross"),
    "images/driverstaring.png": wheel(),
    "images/icon_amenities.png": icon(amenities),
    "images/icon_stops.png": icon(stops),
    "images/icon_policies.png": icon(policies),
    "images/icon_rating_start.png": icon(rating),
    "images/icon_photos.png": icon(photos),
}

if __name__ == "__main__":
    for name, pixels in SEATS.items():
        png(os.path.join("assets", name), pixels)
        print("wrote assets/" + name)
