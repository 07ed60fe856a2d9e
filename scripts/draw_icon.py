#!/usr/bin/env python3
"""Draws the program icon, a globe (the web, served from this machine), as the
desktop's icon theme wants it: share/icons/hicolor/scalable/apps/ostrelin.svg
and a PNG of each size in share/icons/hicolor/NxN/apps/ostrelin.png. The
window uses the same PNGs, compiled in.

The globe is a few shapes on a 32-unit grid: a disc shaded from the top left,
a meridian, the equator and two parallels in pale blue, and a dark rim. Each
PNG is drawn at its own size from the distance of every pixel to each shape,
so edges are smooth at 256 pixels and lines stay one pixel wide (never thinner)
at 16. Run it from anywhere; it rewrites the files in place."""

import math
import os
import struct
import zlib

ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "share", "icons", "hicolor")
SIZES = [16, 24, 32, 48, 64, 128, 256]

CENTRE = (16.0, 16.0)
RADIUS = 13.0
MERIDIAN = (6.0, 13.0)           # half-width and half-height of the meridian
LINES = [((3.0, 16.0), (29.0, 16.0)), ((6.0, 9.0), (26.0, 9.0)), ((6.0, 23.0), (26.0, 23.0))]
STROKE = 1.5                     # width of the rim and of the lines, in grid units
FINE_STROKE = 1.1                # width of the lines from 48 pixels on

SEA_LIGHT = (100, 170, 235)
SEA_DARK = (30, 90, 170)
GRID = (220, 235, 255)
RIM = (20, 50, 100)


def coverage(distance, half_width=0.0):
    """Share of a pixel covered by a shape whose edge is `distance` pixels
    away (negative inside), widened by `half_width` for lines."""
    return min(1.0, max(0.0, 0.5 - (abs(distance) - half_width if half_width else distance)))


def segment_distance(p, a, b):
    (px, py), (ax, ay), (bx, by) = p, a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def ellipse_distance(p, centre, axes):
    """Signed distance to an ellipse's outline, to first order."""
    x, y = (p[0] - centre[0]) / axes[0], (p[1] - centre[1]) / axes[1]
    r = math.hypot(x, y)
    if r == 0:
        return -min(axes)
    gx, gy = x / (axes[0] * r), y / (axes[1] * r)
    return (r - 1) / math.hypot(gx, gy)


def over(dst, color, alpha):
    """Paints a colour with the given opacity over a premultiplied pixel."""
    r, g, b, a = dst
    return (color[0] * alpha + r * (1 - alpha), color[1] * alpha + g * (1 - alpha),
            color[2] * alpha + b * (1 - alpha), alpha + a * (1 - alpha))


def pixel(size, x, y):
    scale = size / 32
    p = ((x + 0.5) / scale, (y + 0.5) / scale)    # the pixel's centre in grid units
    half = max(1.0, STROKE * scale) / 2           # half the rim, in pixels
    half_grid = max(1.0, (FINE_STROKE if size >= 48 else STROKE) * scale) / 2
    out = (0.0, 0.0, 0.0, 0.0)

    to_centre = math.hypot(p[0] - CENTRE[0], p[1] - CENTRE[1])
    disc = coverage((to_centre - RADIUS) * scale)
    if disc > 0:
        # Lit from the top left: light at that pole, dark at the far side.
        light = (CENTRE[0] - 5, CENTRE[1] - 5)
        t = min(1.0, math.hypot(p[0] - light[0], p[1] - light[1]) / (RADIUS + 7))
        sea = tuple(SEA_LIGHT[i] + (SEA_DARK[i] - SEA_LIGHT[i]) * t for i in range(3))
        out = over(out, sea, disc)
        grid = coverage(ellipse_distance(p, CENTRE, MERIDIAN) * scale, half_grid)
        for a, b in LINES:
            grid = max(grid, coverage(segment_distance(p, a, b) * scale, half_grid))
        out = over(out, GRID, grid * disc)
    out = over(out, RIM, coverage((to_centre - RADIUS) * scale, half))
    r, g, b, a = out
    if a == 0:
        return (0, 0, 0, 0)
    return tuple(round(c / a) for c in (r, g, b)) + (round(a * 255),)


def write_png(path, size):
    rows = []
    for y in range(size):
        row = bytearray(b"\x00")
        for x in range(size):
            row += bytes(pixel(size, x, y))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def hex_color(c):
    return "#%02x%02x%02x" % c


def svg():
    (cx, cy), (mx, my) = CENTRE, MERIDIAN
    lines = "\n".join(
        f'    <line x1="{a[0]:g}" y1="{a[1]:g}" x2="{b[0]:g}" y2="{b[1]:g}"/>' for a, b in LINES)
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<!-- The Ostrelin icon: a globe. Drawn by scripts/draw_icon.py. -->
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <defs>
    <radialGradient id="sea" cx="{cx - 5:g}" cy="{cy - 5:g}" r="{RADIUS + 7:g}" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="{hex_color(SEA_LIGHT)}"/>
      <stop offset="1" stop-color="{hex_color(SEA_DARK)}"/>
    </radialGradient>
    <clipPath id="disc">
      <circle cx="{cx:g}" cy="{cy:g}" r="{RADIUS:g}"/>
    </clipPath>
  </defs>
  <circle cx="{cx:g}" cy="{cy:g}" r="{RADIUS:g}" fill="url(#sea)"/>
  <g clip-path="url(#disc)" fill="none" stroke="{hex_color(GRID)}" stroke-width="{FINE_STROKE:g}">
    <ellipse cx="{cx:g}" cy="{cy:g}" rx="{mx:g}" ry="{my:g}"/>
{lines}
  </g>
  <circle cx="{cx:g}" cy="{cy:g}" r="{RADIUS:g}" fill="none" stroke="{hex_color(RIM)}" stroke-width="{STROKE:g}"/>
</svg>
"""


if __name__ == "__main__":
    os.makedirs(os.path.join(ICONS, "scalable", "apps"), exist_ok=True)
    with open(os.path.join(ICONS, "scalable", "apps", "ostrelin.svg"), "w") as f:
        f.write(svg())
    for size in SIZES:
        write_png(os.path.join(ICONS, f"{size}x{size}", "apps", "ostrelin.png"), size)
