"""The death level's wallpaper (1920 x 1080, RGBA): a violet night over a graveyard, a pale moon
behind drifting mist, crosses and headstones black against the sky. The game does not show it; it
belongs to the level all the same.
"""
import math
import os
import random

import png

WIDTH, HEIGHT = 1920, 1080


def _graveyard(rng):
    """The ground line (pixels from the top) of every column, and the solid spans (top, bottom) of
    the crosses and headstones standing on it."""
    ground = [int(900 - 40 * math.sin(x / 310) - 25 * math.sin(x / 97 + 1.3)) for x in range(WIDTH)]
    spans = [[] for _ in range(WIDTH)]
    x = 40
    while x < WIDTH - 90:
        base = ground[x] + 10
        if rng.random() < 0.5:  # a cross
            h, w, arm = rng.randint(120, 190), rng.randint(14, 20), rng.randint(64, 84)
            for c in range(x, x + w):
                spans[c].append((base - h, base))
            arm_top, centre = base - h + h // 5, x + w // 2
            for c in range(centre - arm // 2, centre + arm // 2):
                spans[c].append((arm_top, arm_top + w))
        else:  # a rounded headstone
            h, w = rng.randint(70, 130), rng.randint(50, 80)
            for c in range(x, x + w):
                u = (c - x) / w * 2 - 1
                spans[c].append((int(base - h + (w / 2) * (1 - math.sqrt(max(0.0, 1 - u * u)))), base))
        x += rng.randint(130, 260)
    return ground, spans


def make(out_dir):
    rng = random.Random(505)
    ground, spans = _graveyard(rng)
    moon_x, moon_y, moon_r = 1420, 260, 120
    rows = []
    for y in range(HEIGHT):
        t = y / HEIGHT
        sky = (0.16 + 0.1 * t, 0.02 + 0.03 * t, 0.18 + 0.08 * t)
        row = bytearray()
        for x in range(WIDTH):
            if y >= ground[x] or any(a <= y < b for a, b in spans[x]):
                row += b"\x05\x00\x07\xff"
                continue
            mist = 0.5 + 0.5 * math.sin(x / 180 + math.sin(y / 70) * 1.7 + y / 260)
            mist *= max(0.0, (t - 0.45) / 0.55) * 0.16
            d = math.hypot(x - moon_x, y - moon_y)
            glow = 0.35 * math.exp(-max(0.0, d - moon_r) / 140)
            if d < moon_r:
                crater = 0.035 * math.sin(x / 23) * math.sin(y / 19)
                r, g, b = 0.86 + crater, 0.82 + crater, 0.9 + crater
            else:
                r, g, b = sky[0] + glow * 0.7, sky[1] + glow * 0.55, sky[2] + glow * 0.8
            row += bytes((png.to_byte(r + mist), png.to_byte(g + mist * 0.8), png.to_byte(b + mist * 1.1), 255))
        rows.append(bytes(row))
    with open(os.path.join(out_dir, "levels", "death", "wallpaper.png"), "wb") as f:
        f.write(png.encode(WIDTH, HEIGHT, rows))
