"""Flat silhouettes built from triangles: bands along curves, fans, rings and clipped polygons, with
the checks every enemy model must pass (no degenerate triangle, no two triangles overlapping).

Points are (x, y) tuples in model units, y up. A Shape collects vertices (shared between its
triangles) and triangles as vertex index triples, all counter-clockwise.
"""
import math

MIN_AREA = 1e-4  # model units squared; the game scales by 0.2, so about 4e-6 of the playfield


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def catmull_rom(points, samples):
    """samples + 1 points along a Catmull-Rom spline through points, evenly in the parameter."""
    pts = [points[0]] + list(points) + [points[-1]]
    out = []
    segments = len(points) - 1
    for k in range(samples + 1):
        u = k / samples * segments
        i = min(int(u), segments - 1)
        t = u - i
        p0, p1, p2, p3 = pts[i], pts[i + 1], pts[i + 2], pts[i + 3]
        out.append(tuple(0.5 * (2 * p1[c] + (-p0[c] + p2[c]) * t + (2 * p0[c] - 5 * p1[c] + 4 * p2[c] - p3[c]) * t * t
                                + (-p0[c] + 3 * p1[c] - 3 * p2[c] + p3[c]) * t ** 3) for c in range(2)))
    return out


def offsets(spine, widths):
    """The two edges of a band of the given widths around a spine: (left, right) as seen walking
    along the spine."""
    left, right = [], []
    for i, p in enumerate(spine):
        a, b = spine[max(i - 1, 0)], spine[min(i + 1, len(spine) - 1)]
        dx, dy = b[0] - a[0], b[1] - a[1]
        length = math.hypot(dx, dy)
        nx, ny = -dy / length, dx / length
        half = widths[i] / 2
        left.append((p[0] + nx * half, p[1] + ny * half))
        right.append((p[0] - nx * half, p[1] - ny * half))
    return left, right


class Shape:
    def __init__(self):
        self.vertices, self.triangles = [], []
        self.parts = []  # for each triangle, the name of the part it belongs to (its paint)
        self.part = ""
        self._index = {}

    def vertex(self, p):
        key = (round(p[0], 6), round(p[1], 6))
        if key not in self._index:
            self._index[key] = len(self.vertices)
            self.vertices.append(key)
        return self._index[key]

    def triangle(self, a, b, c):
        ia, ib, ic = self.vertex(a), self.vertex(b), self.vertex(c)
        if cross(self.vertices[ia], self.vertices[ib], self.vertices[ic]) < 0:
            ib, ic = ic, ib
        self.triangles.append((ia, ib, ic))
        self.parts.append(self.part)

    def band(self, left, right):
        """Quads between two edges of equal length, each split along its shorter diagonal; where the
        edges meet (a tip) the quad is one triangle."""
        for i in range(len(left) - 1):
            l0, l1, r0, r1 = left[i], left[i + 1], right[i], right[i + 1]
            if _same(l0, r0):
                self.triangle(l0, r1, l1)
            elif _same(l1, r1):
                self.triangle(l0, r0, l1)
            elif math.dist(l0, r1) <= math.dist(r0, l1):
                self.triangle(l0, r0, r1)
                self.triangle(l0, r1, l1)
            else:
                self.triangle(l0, r0, l1)
                self.triangle(r0, r1, l1)

    def fan(self, centre, ring, closed=True):
        n = len(ring) if closed else len(ring) - 1
        for i in range(n):
            self.triangle(centre, ring[i], ring[(i + 1) % len(ring)])

    def ring(self, inner, outer):
        """A closed band between two loops of equal point count."""
        self.band(list(inner) + [inner[0]], list(outer) + [outer[0]])

    def polygon(self, outline):
        """A simple polygon by ear clipping, always cutting the ear whose smallest angle is largest,
        which avoids slivers."""
        pts = list(outline)
        if _signed_area(pts) < 0:
            pts.reverse()
        while len(pts) > 3:
            best, best_angle = None, -1.0
            for i in range(len(pts)):
                a, b, c = pts[i - 1], pts[i], pts[(i + 1) % len(pts)]
                if cross(a, b, c) <= 1e-12 or any(_inside(p, a, b, c) for p in pts if p not in (a, b, c)):
                    continue
                angle = _min_angle(a, b, c)
                if angle > best_angle:
                    best, best_angle = i, angle
            if best is None:
                raise ValueError("polygon is not simple")
            self.triangle(pts[best - 1], pts[best], pts[(best + 1) % len(pts)])
            del pts[best]
        self.triangle(*pts)

    def transform(self, scale, dx, dy):
        self.vertices = [(round(x * scale + dx, 6), round(y * scale + dy, 6)) for x, y in self.vertices]
        self._index = {v: i for i, v in enumerate(self.vertices)}

    def bounds(self):
        xs, ys = [v[0] for v in self.vertices], [v[1] for v in self.vertices]
        return min(xs), min(ys), max(xs), max(ys)


def _same(a, b):
    return abs(a[0] - b[0]) < 1e-9 and abs(a[1] - b[1]) < 1e-9


def _signed_area(pts):
    return sum(pts[i - 1][0] * pts[i][1] - pts[i][0] * pts[i - 1][1] for i in range(len(pts))) / 2


def _inside(p, a, b, c):
    return cross(a, b, p) > 0 and cross(b, c, p) > 0 and cross(c, a, p) > 0


def _min_angle(a, b, c):
    def angle(p, q, r):
        v1, v2 = (q[0] - p[0], q[1] - p[1]), (r[0] - p[0], r[1] - p[1])
        return math.acos(max(-1, min(1, (v1[0] * v2[0] + v1[1] * v2[1]) / (math.hypot(*v1) * math.hypot(*v2)))))
    return min(angle(a, b, c), angle(b, c, a), angle(c, a, b))


def _separated(t1, t2, eps=1e-9):
    """Separating-axis test of two triangles: True when their interiors do not meet (touching at an
    edge or a corner is allowed)."""
    for tri in (t1, t2):
        for i in range(3):
            a, b = tri[i], tri[(i + 1) % 3]
            axis = (a[1] - b[1], b[0] - a[0])
            p1 = [axis[0] * p[0] + axis[1] * p[1] for p in t1]
            p2 = [axis[0] * p[0] + axis[1] * p[1] for p in t2]
            if max(p1) <= min(p2) + eps or max(p2) <= min(p1) + eps:
                return True
    return False


def check(shape, min_triangles=80, max_triangles=250):
    """Raises ValueError unless the shape is a valid enemy silhouette."""
    tris = [[shape.vertices[i] for i in t] for t in shape.triangles]
    if not min_triangles <= len(tris) <= max_triangles:
        raise ValueError(f"{len(tris)} triangles")
    for k, t in enumerate(tris):
        if cross(*t) / 2 <= MIN_AREA:
            raise ValueError(f"triangle {k} is degenerate: {t}")
    boxes = [(min(p[0] for p in t), min(p[1] for p in t), max(p[0] for p in t), max(p[1] for p in t)) for t in tris]
    for i in range(len(tris)):
        for j in range(i + 1, len(tris)):
            bi, bj = boxes[i], boxes[j]
            if bi[2] <= bj[0] or bj[2] <= bi[0] or bi[3] <= bj[1] or bj[3] <= bi[1]:
                continue
            if not _separated(tris[i], tris[j]):
                raise ValueError(f"triangles {i} and {j} overlap: {tris[i]} {tris[j]}")
