#!/usr/bin/env python3
"""Draws the two picture strips of the hit list into src/res: hits_large.png
(six 32 by 32 pictures, bitmap 106) and hits_small.png (six 16 by 16
pictures, bitmap 107). The background is pure green (0, 255, 0), which the
window takes as transparent, so every edge is hard: no colour may blend into
the green. Pictures, left to right: blank page, yellow open folder, red cube,
page crossed out in red, page with a blue arrow, page with a green thumbs-up.

Each picture is a list of shapes on a 32-unit grid, rasterised at either size
by pixel coverage; outlines are drawn as one-pixel lines at the target size so
that they never vanish at 16 by 16. For screens at twice the density the same
strips are drawn at double size (hits_large@2x.png, hits_small@2x.png), with
lines two pixels wide, so that they look the same, only sharper. Run it from
anywhere; it rewrites the files in place."""

import os
import struct
import zlib

RES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "res")

GREEN = (0, 255, 0)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
LIGHT = (200, 200, 200)
YELLOW = (255, 216, 64)
DARK_YELLOW = (200, 150, 20)
RED = (220, 30, 30)
LIGHT_RED = (250, 110, 100)
DARK_RED = (140, 10, 10)
BLUE = (30, 80, 220)
DARK_BLUE = (10, 30, 120)
THUMB_GREEN = (40, 170, 60)
DARK_GREEN = (10, 90, 30)

PAGE = [(7, 2), (20, 2), (26, 8), (26, 30), (7, 30)]
FOLD = [(20, 2), (20, 8), (26, 8)]


def page(shapes):
    """A sheet of paper with a folded corner, then the given marks on it."""
    return [("fill", PAGE, WHITE), ("fill", FOLD, LIGHT), ("outline", PAGE, BLACK),
            ("outline", FOLD, GREY)] + shapes


PICTURES = [
    # 0: a document.
    page([]),
    # 1: a folder: the back with its tab, and the front flap opened forward.
    [("fill", [(2, 8), (10, 8), (13, 11), (26, 11), (26, 27), (2, 27)], DARK_YELLOW),
     ("outline", [(2, 8), (10, 8), (13, 11), (26, 11), (26, 27), (2, 27)], BLACK),
     ("fill", [(7, 15), (31, 15), (26, 27), (2, 27)], YELLOW),
     ("outline", [(7, 15), (31, 15), (26, 27), (2, 27)], BLACK)],
    # 2: a program: a cube seen from above, lit from the top left.
    [("fill", [(16, 3), (29, 9), (16, 15), (3, 9)], LIGHT_RED),
     ("fill", [(3, 9), (16, 15), (16, 30), (3, 24)], RED),
     ("fill", [(16, 15), (29, 9), (29, 24), (16, 30)], DARK_RED),
     ("outline", [(16, 3), (29, 9), (29, 24), (16, 30), (3, 24), (3, 9)], BLACK),
     ("line", (3, 9), (16, 15), BLACK), ("line", (16, 15), (29, 9), BLACK),
     ("line", (16, 15), (16, 30), BLACK)],
    # 3: a failure: the page crossed out.
    page([("fill", [(5, 7), (9, 3), (28, 25), (24, 29)], RED),
          ("fill", [(24, 3), (28, 7), (9, 29), (5, 25)], RED)]),
    # 4: a redirection: an arrow leaving the page.
    page([("fill", [(4, 15), (17, 15), (17, 10), (28, 19), (17, 28), (17, 23), (4, 23)], BLUE),
          ("outline", [(4, 15), (17, 15), (17, 10), (28, 19), (17, 28), (17, 23), (4, 23)], DARK_BLUE)]),
    # 5: a success: a fist with its thumb raised, in front of the page.
    page([("fill", [(14, 6), (18, 6), (19, 14), (26, 14), (27, 17), (26, 28), (10, 28), (10, 16), (14, 14)],
           THUMB_GREEN),
          ("outline", [(14, 6), (18, 6), (19, 14), (26, 14), (27, 17), (26, 28), (10, 28), (10, 16), (14, 14)],
           DARK_GREEN),
          ("line", (19, 18), (26, 18), DARK_GREEN), ("line", (19, 22), (26, 22), DARK_GREEN),
          ("line", (19, 14), (19, 25), DARK_GREEN),
          ("fill", [(5, 16), (10, 16), (10, 29), (5, 29)], DARK_GREEN)]),
]


def inside(poly, x, y):
    """Even-odd test of a point against a polygon."""
    result = False
    n = len(poly)
    for i in range(n):
        (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            result = not result
    return result


def draw_line(img, size, p0, p1, color, ratio=1):
    """Bresenham between the pixels that hold the two points, each pixel of
    the line a square of ratio by ratio pixels."""
    scale = size / 32
    cells = size // ratio
    x0, y0 = (min(cells - 1, int(c * scale / ratio)) for c in p0)
    x1, y1 = (min(cells - 1, int(c * scale / ratio)) for c in p1)
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        for py in range(y0 * ratio, y0 * ratio + ratio):
            for px in range(x0 * ratio, x0 * ratio + ratio):
                img[py][px] = color
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


# A pixel is filled when its centre or a point near one of its corners lies
# inside: slanted edges then meet their outline without green gaps.
SAMPLES = [(0.5, 0.5), (0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)]


def render(shapes, size, ratio=1):
    scale = size / 32
    img = [[GREEN] * size for _ in range(size)]
    for shape in shapes:
        if shape[0] == "fill":
            poly = [(x * scale, y * scale) for x, y in shape[1]]
            for y in range(size):
                for x in range(size):
                    if any(inside(poly, x + dx, y + dy) for dx, dy in SAMPLES):
                        img[y][x] = shape[2]
        elif shape[0] == "outline":
            pts = shape[1]
            for i in range(len(pts)):
                draw_line(img, size, pts[i], pts[(i + 1) % len(pts)], shape[2], ratio)
        else:
            draw_line(img, size, shape[1], shape[2], shape[3], ratio)
    return img


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def strip(size, ratio=1):
    pictures = [render(shapes, size * ratio, ratio) for shapes in PICTURES]
    return [sum((p[y] for p in pictures), []) for y in range(size * ratio)]


if __name__ == "__main__":
    write_png(os.path.join(RES, "hits_large.png"), strip(32))
    write_png(os.path.join(RES, "hits_small.png"), strip(16))
    write_png(os.path.join(RES, "hits_large@2x.png"), strip(32, 2))
    write_png(os.path.join(RES, "hits_small@2x.png"), strip(16, 2))
