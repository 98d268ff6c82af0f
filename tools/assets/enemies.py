"""The two enemies as flat silhouettes with painted skins.

- "The Leviathan" (levels/chaos): a sea serpent breaking the surface in three coils, the tail with
  its fluke, a spined hump, and the neck rearing up to a horned head with open jaws.
- "The Grim Reaper" (levels/death): a hooded figure in a ragged robe, a bony hand on the shaft of a
  scythe whose blade curves over the hood.

The game flattens the model, scales it by 0.2 and puts its origin at (0.5, 0.3) of the playfield with
y downwards; the model's y is up. Each shape is fitted into the box FIT (model units), which keeps
it between the walls, below the top wall and well above the board. Every triangle is a hit point.
"""
import math
import os

import glb
import png
from silhouette import Shape, catmull_rom, check, lerp, offsets

FIT = (-1.9, -1.4, 1.9, 1.1)  # min x, min y, max x, max y
SKIN_SIZE = 128


def _fit(shape):
    minx, miny, maxx, maxy = shape.bounds()
    scale = min((FIT[2] - FIT[0]) / (maxx - minx), (FIT[3] - FIT[1]) / (maxy - miny))
    cx, cy = (FIT[0] + FIT[2]) / 2, (FIT[1] + FIT[3]) / 2
    shape.transform(scale, cx - (minx + maxx) / 2 * scale, cy - (miny + maxy) / 2 * scale)


def _band(shape, part, control, samples, width):
    """A band along a spline; width(t) for t from 0 to 1. Returns (spine, left, right)."""
    spine = catmull_rom(control, samples)
    widths = [width(i / samples) for i in range(samples + 1)]
    left, right = offsets(spine, widths)
    shape.part = part
    shape.band(left, right)
    return spine, left, right


def _spikes(shape, part, edge, spine, indices, height):
    """Triangular spines standing on the edge segments edge[i]..edge[i+1], pointing away from the
    spine."""
    shape.part = part
    for i in indices:
        a, b = edge[i], edge[i + 1]
        mid = lerp(a, b, 0.5)
        centre = lerp(spine[i], spine[i + 1], 0.5)
        dx, dy = mid[0] - centre[0], mid[1] - centre[1]
        d = math.hypot(dx, dy)
        shape.triangle(a, b, (mid[0] + dx / d * height, mid[1] + dy / d * height))


def _heading(spine):
    """The spine's last point and the unit direction it leaves in."""
    end, before = spine[-1], spine[-2]
    d = math.hypot(end[0] - before[0], end[1] - before[1])
    return end, ((end[0] - before[0]) / d, (end[1] - before[1]) / d)


def _local(origin, forward, up):
    """Maps (f, u) in a frame at origin to model coordinates."""
    return lambda f, u: (origin[0] + forward[0] * f + up[0] * u, origin[1] + forward[1] * f + up[1] * u)


# >>the leviathan

def leviathan():
    s = Shape()
    water = -1.25
    # The tail: out of the water, arching left, thinning to the fluke.
    tail_spine, tail_l, tail_r = _band(s, "body", [(-1.1, water), (-1.2, -0.8), (-1.45, -0.5), (-1.75, -0.52),
                                                   (-1.95, -0.72)], 14, lambda t: 0.26 - 0.2 * t)
    s.part = "fin"
    tip, f = _heading(tail_spine)
    at = _local(tip, f, (-f[1], f[0]))
    s.polygon([tail_r[-1], tail_l[-1], at(0.1, 0.12), at(0.4, 0.34), at(0.2, 0.02), at(0.4, -0.3), at(0.1, -0.12)])
    # The hump, spined along its back.
    hump_spine, hump_l, hump_r = _band(s, "body", [(-0.8, water), (-0.72, -0.8), (-0.52, -0.45), (-0.3, -0.33),
                                                   (-0.08, -0.45), (0.12, -0.8), (0.2, water)], 16,
                                       lambda t: 0.26 + 0.06 * math.sin(math.pi * t))
    _spikes(s, "spine", hump_l, hump_spine, range(3, 13, 2), 0.16)
    # The neck, rearing up and bending forward over the water.
    neck_spine, neck_l, neck_r = _band(s, "body", [(0.65, water), (0.78, -0.6), (1.05, -0.05), (1.28, 0.45),
                                                   (1.17, 0.82), (0.88, 0.92)], 22,
                                       lambda t: 0.4 - 0.12 * t)
    _spikes(s, "spine", neck_r, neck_spine, range(4, 18, 2), 0.15)

    # The head: a wedge with open jaws, horns swept back, teeth in the gap.
    end, fwd = _heading(neck_spine)
    up = (-fwd[1], fwd[0]) if fwd[0] > 0 else (fwd[1], -fwd[0])
    at = _local(end, fwd, up)
    upper_end, lower_end = (neck_l[-1], neck_r[-1]) if (neck_l[-1][1] > neck_r[-1][1]) else (neck_r[-1], neck_l[-1])
    brow, crown = at(0.14, 0.27), at(0.36, 0.25)
    snout, nose = at(0.66, 0.17), at(0.86, 0.09)
    corner = at(0.42, 0.0)
    jaw_tip, chin, throat = at(0.78, -0.16), at(0.48, -0.2), at(0.2, -0.2)
    s.part = "head"
    upper_jaw = [upper_end, brow, crown, snout, nose, at(0.72, 0.05), at(0.6, 0.02), corner]
    s.polygon(upper_jaw)
    lower_jaw = [corner, at(0.58, -0.06), at(0.68, -0.1), jaw_tip, chin, throat, lower_end]
    s.polygon(lower_jaw + [upper_end])
    s.part = "teeth"
    s.triangle(at(0.72, 0.05), at(0.6, 0.02), at(0.67, -0.04))
    s.triangle(at(0.58, -0.06), at(0.68, -0.1), at(0.62, 0.0))
    s.part = "horn"
    s.triangle(upper_end, brow, at(-0.3, 0.44))
    s.triangle(brow, crown, at(0.02, 0.55))
    _fit(s)
    return s


def leviathan_paint(part, x, y):
    """Colour (r, g, b) of the serpent's skin at model point (x, y)."""
    depth = max(0.0, min(1.0, (y + 1.4) / 0.45))  # 0 under the surface, 1 well above it
    scale = 0.5 + 0.5 * math.sin(x * 38 + math.sin(y * 30) * 1.5) * math.sin(y * 38)
    if part == "body":
        base = (0.13 + 0.05 * scale, 0.52 + 0.1 * scale, 0.48 + 0.06 * scale)
    elif part in ("spine", "fin"):
        base = (0.62, 0.18, 0.32)
    elif part == "horn":
        base = (0.86, 0.8, 0.62)
    elif part == "teeth":
        base = (0.95, 0.93, 0.82)
    else:  # head
        base = (0.16 + 0.04 * scale, 0.6 + 0.08 * scale, 0.52)
    deep = (0.02, 0.12, 0.3)
    return tuple(deep[c] + (base[c] - deep[c]) * (0.35 + 0.65 * depth) for c in range(3))


# >>the grim reaper

def reaper():
    s = Shape()
    s.part = "robe"
    rows, columns = 7, 6
    top, hem = 0.35, -1.3

    def robe_edge(t):  # half width of the robe, t from 0 (shoulders) to 1 (hem)
        return 0.42 + 0.45 * t ** 0.8

    grid = []
    for r in range(rows + 1):
        t = r / rows
        y = top + (hem - top) * t
        half = robe_edge(t)
        row = []
        for c in range(columns + 1):
            x = -half + 2 * half * c / columns
            if r == rows:  # tatters: every other point of the hem hangs lower
                y_c = y - (0.22 if c % 2 else 0.0)
                row.append((x, y_c))
            else:
                row.append((x + 0.03 * math.sin(3 * t + c), y))
        grid.append(row)
    for r in range(rows):
        for c in range(columns):
            a, b, cc, d = grid[r][c], grid[r][c + 1], grid[r + 1][c + 1], grid[r + 1][c]
            s.triangle(a, b, cc)
            s.triangle(a, cc, d)

    # The hood: a ring around the dark face, its peak leaning forward.
    s.part = "hood"
    centre = (0.0, 0.62)
    outer, inner = [], []
    shoulders = grid[0]
    count = 16
    for k in range(count):
        angle = math.pi * k / (count - 1)  # right shoulder, over the top, to the left shoulder
        outer_r = (0.44 + 0.1 * math.sin(angle) ** 4, 0.34 + 0.12 * math.sin(angle) ** 2)
        outer.append((centre[0] + math.cos(angle) * outer_r[0], centre[1] + math.sin(angle) * outer_r[1]))
        inner.append((centre[0] + math.cos(angle) * 0.2, centre[1] + math.sin(angle) * 0.24 - 0.02))
    outer[0], outer[-1] = shoulders[-1], shoulders[0]
    peak = (outer[count // 2][0] + 0.02, outer[count // 2][1] + 0.1)
    s.band(inner, outer)
    s.triangle(outer[count // 2 - 1], outer[count // 2], peak)
    s.triangle(outer[count // 2], outer[count // 2 + 1], peak)
    # The face opening: a fan from the chin, closed off by the top of the robe.
    s.part = "face"
    chin = (0.0, top)
    s.fan(chin, inner, closed=False)
    s.triangle(chin, inner[-1], shoulders[0])
    s.triangle(chin, shoulders[-1], inner[0])

    # The right sleeve reaching out to the scythe, and the bony hand on the shaft.
    s.part = "robe"
    sleeve_root_top, sleeve_root_bottom = grid[1][-1], grid[3][-1]
    cuff_top, cuff_bottom = (1.05, -0.12), (1.02, -0.38)
    s.polygon([sleeve_root_top, (0.72, 0.02), cuff_top, cuff_bottom, (0.7, -0.36), sleeve_root_bottom, grid[2][-1]])
    s.part = "bone"
    shaft_x = 1.22
    s.polygon([cuff_top, (1.14, -0.08), (shaft_x, -0.1), (shaft_x, -0.42), (1.12, -0.4), cuff_bottom])
    # The left hand hanging from its sleeve, pointing down.
    s.part = "robe"
    s.polygon([grid[1][0], grid[2][0], grid[3][0], (-0.95, -0.5), (-1.1, -0.42), (-0.98, -0.1)])
    s.part = "bone"
    s.polygon([(-0.95, -0.5), (-1.1, -0.42), (-1.12, -0.62), (-1.04, -0.74), (-0.98, -0.66)])

    # The scythe: a long shaft held in the right hand, the blade sweeping left over the hood.
    s.part = "wood"
    shaft_bottom, shaft_top, width = -1.5, 1.2, 0.09
    ys = [shaft_bottom + (shaft_top - shaft_bottom) * k / 10 for k in range(11)]
    ys = sorted({round(y, 6) for y in ys + [-0.1, -0.42]})
    s.band([(shaft_x, y) for y in ys], [(shaft_x + width, y) for y in ys])
    s.part = "blade"
    upper = catmull_rom([(shaft_x + width, shaft_top), (1.05, 1.45), (0.4, 1.55), (-0.4, 1.45), (-1.0, 1.2),
                         (-1.25, 0.95)], 16)
    lower = catmull_rom([(shaft_x, shaft_top), (0.95, 1.3), (0.4, 1.36), (-0.3, 1.3), (-0.9, 1.1),
                         (-1.25, 0.95)], 16)
    s.band(lower, upper)
    _fit(s)
    return s


def reaper_paint(part, x, y):
    folds = 0.5 + 0.5 * math.sin(x * 11 + math.sin(y * 3) * 2)
    if part == "robe":
        shade = 0.26 + 0.12 * folds + 0.08 * max(0.0, y + 0.3)
        return (shade * 1.05, shade * 0.95, shade * 1.2)
    if part == "hood":
        shade = 0.34 + 0.1 * folds
        return (shade * 1.05, shade * 0.95, shade * 1.2)
    if part == "face":
        return (0.03, 0.0, 0.04)
    if part == "bone":
        return (0.86, 0.82, 0.7)
    if part == "wood":
        grain = 0.5 + 0.5 * math.sin(y * 40 + math.sin(x * 60))
        return (0.36 + 0.08 * grain, 0.22 + 0.05 * grain, 0.12)
    # the blade: cold steel
    return (0.62, 0.66, 0.72)


def reaper_eyes(x, y, eyes):
    """Glowing red eyes inside the hood: colour or None."""
    for ex, ey in eyes:
        d = math.hypot(x - ex, (y - ey) * 1.6)
        if d < 0.09:
            glow = 1 - d / 0.09
            return (0.3 + 0.7 * glow, 0.05 + 0.35 * glow ** 3, 0.02)
    return None


# >>skins

def skin(shape, paint, extra=None):
    """Paints the skin picture: each texel takes the paint of the triangle it lies in, or of the
    nearest triangle (so filtering at the silhouette's edge never pulls in a foreign colour)."""
    minx, miny, maxx, maxy = shape.bounds()
    tris = [[shape.vertices[i] for i in t] for t in shape.triangles]
    centres = [((a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3) for a, b, c in tris]
    rows = []
    for j in range(SKIN_SIZE):
        y = maxy - (j + 0.5) / SKIN_SIZE * (maxy - miny)
        row = bytearray()
        for i in range(SKIN_SIZE):
            x = minx + (i + 0.5) / SKIN_SIZE * (maxx - minx)
            part = None
            for k, (a, b, c) in enumerate(tris):
                if _inside_or_on((x, y), a, b, c):
                    part = shape.parts[k]
                    break
            if part is None:
                k = min(range(len(centres)), key=lambda k: (centres[k][0] - x) ** 2 + (centres[k][1] - y) ** 2)
                part = shape.parts[k]
            colour = (extra(part, x, y) if extra else None) or paint(part, x, y)
            row += bytes(png.to_byte(v) for v in colour) + b"\xff"
        rows.append(bytes(row))
    return png.encode(SKIN_SIZE, SKIN_SIZE, rows)


def _inside_or_on(p, a, b, c):
    def side(o, q):
        return (q[0] - o[0]) * (p[1] - o[1]) - (q[1] - o[1]) * (p[0] - o[0])
    return side(a, b) >= 0 and side(b, c) >= 0 and side(c, a) >= 0


def make_all(out_dir):
    serpent = leviathan()
    check(serpent)
    glb.write(os.path.join(out_dir, "levels/chaos/enemy.glb"), "The Leviathan", serpent,
              skin(serpent, leviathan_paint, _serpent_eye(serpent)))
    figure = reaper()
    check(figure)
    eyes = _reaper_eye_points(figure)
    glb.write(os.path.join(out_dir, "levels/death/enemy.glb"), "The Grim Reaper", figure,
              skin(figure, reaper_paint, lambda part, x, y: reaper_eyes(x, y, eyes) if part == "face" else None))


def _serpent_eye(shape):
    """A yellow eye with a slit pupil on the head, a third of the way back from the snout."""
    head = [shape.vertices[i] for t, part in zip(shape.triangles, shape.parts) if part == "head" for i in t]
    xs, ys = [p[0] for p in head], [p[1] for p in head]
    ex, ey = min(xs) + (max(xs) - min(xs)) * 0.45, min(ys) + (max(ys) - min(ys)) * 0.68

    def eye(part, x, y):
        if part != "head":
            return None
        d = math.hypot((x - ex) / 1.4, y - ey)
        if d < 0.025 and abs(x - ex) < 0.012:
            return (0.05, 0.02, 0.0)
        if d < 0.06:
            return (1.0, 0.78 - d * 4, 0.1)
        return None
    return eye


def _reaper_eye_points(shape):
    face = [shape.vertices[i] for t, part in zip(shape.triangles, shape.parts) if part == "face" for i in t]
    xs, ys = [p[0] for p in face], [p[1] for p in face]
    cx, cy = (min(xs) + max(xs)) / 2, min(ys) + (max(ys) - min(ys)) * 0.55
    return [(cx - 0.1, cy), (cx + 0.1, cy)]
