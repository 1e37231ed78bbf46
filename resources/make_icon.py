#!/usr/bin/env python3
"""Draws the program icon (a page with text lines under a magnifying glass on
a blue tile) and writes it as XPM images of 16, 32 and 48 pixels into this
folder; the window includes them (mainwindow/program_icon.cpp). Run it again
after changing the drawing."""
import math
import os

SAMPLES = 4  # samples per pixel along each axis
TILE_TOP = (0x3A, 0x8D, 0xDE)
TILE_BOTTOM = (0x1B, 0x4F, 0x9C)
PAGE = (0xFF, 0xFF, 0xFF)
FOLD = (0xC9, 0xD6, 0xE8)
TEXT = (0x8A, 0x99, 0xAD)
RING = (0xF2, 0xA9, 0x00)
GLASS = (0xFF, 0xF4, 0xD6)
HANDLE = (0x5B, 0x3A, 0x12)


def rounded_box(x, y, left, top, right, bottom, radius):
    """Inside a rectangle with rounded corners (unit square coordinates)."""
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and left <= x <= right and top <= y <= bottom


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def colour_at(x, y):
    """The colour of the drawing at (x, y) of the unit square, None outside."""
    if not rounded_box(x, y, 0.02, 0.02, 0.98, 0.98, 0.18):
        return None
    colour = tuple(int(a + (b - a) * y) for a, b in zip(TILE_TOP, TILE_BOTTOM))
    # The page, its corner folded.
    if 0.18 <= x <= 0.68 and 0.12 <= y <= 0.84 and (x - 0.68) + (0.12 - y) < -0.16:
        colour = PAGE
        for line in range(5):
            top = 0.30 + line * 0.10
            if top <= y <= top + 0.045 and 0.26 <= x <= (0.56 if line % 2 else 0.60):
                colour = TEXT
    if 0.52 <= x <= 0.68 and 0.12 <= y <= 0.28 and (x - 0.52) + (0.28 - y) >= 0.16 - 1e-9:
        colour = FOLD
    # The magnifying glass over the page's lower right.
    cx, cy, radius = 0.60, 0.60, 0.19
    d = math.hypot(x - cx, y - cy)
    if d <= radius - 0.055:
        colour = tuple((a + b) // 2 for a, b in zip(colour, GLASS))
    elif d <= radius:
        colour = RING
    if d > radius - 0.01 and segment_distance(x, y, 0.74, 0.74, 0.88, 0.88) <= 0.055:
        colour = HANDLE
    return colour


def render(size):
    pixels = []
    for row in range(size):
        line = []
        for column in range(size):
            samples = []
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    samples.append(colour_at((column + (sx + 0.5) / SAMPLES) / size,
                                             (row + (sy + 0.5) / SAMPLES) / size))
            inside = [s for s in samples if s is not None]
            if len(inside) * 2 < len(samples):
                line.append(None)
            else:
                line.append(tuple(sum(c[i] for c in inside) // len(inside) for i in range(3)))
        pixels.append(line)
    return pixels


def write_xpm(size, folder):
    pixels = render(size)
    colours = sorted({p for line in pixels for p in line if p is not None})
    symbols = ''.join(chr(c) for c in range(35, 127) if chr(c) not in '"\\')
    width = 1 if len(colours) < len(symbols) else 2
    codes = {}
    for index, colour in enumerate(colours):
        code = symbols[index % len(symbols)]
        if width == 2:
            code = symbols[index // len(symbols)] + code
        codes[colour] = code
    none = ' ' * width
    name = 'lumenvale_search_%d_xpm' % size
    lines = ['/* XPM */', '/* Written by resources/make_icon.py. */',
             'static const char* const %s[] = {' % name,
             '"%d %d %d %d",' % (size, size, len(colours) + 1, width),
             '"%s c None",' % none]
    lines += ['"%s c #%02X%02X%02X",' % (codes[c], *c) for c in colours]
    rows = ['"%s"' % ''.join(none if p is None else codes[p] for p in line) for line in pixels]
    lines.append(',\n'.join(rows))
    lines.append('};')
    with open(os.path.join(folder, 'lumenvale_search_%d.xpm' % size), 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    here = os.path.dirname(os.path.abspath(__file__))
    for icon_size in (16, 32, 48):
        write_xpm(icon_size, here)
