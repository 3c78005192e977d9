"""Closed forms of the sizemap creator's field, computed with numpy as an
independent check: random spheres, capped cylinders, axis-aligned boxes and
points in the unit cube, the field at random points, graded
(min(default, size + d ln g)) and ungraded (smallest size of the shapes that
contain the point, else the default).

usage: creator_oracle.py SEED SHAPES POINTS
prints: "D default gradation", one line per shape ("S cx cy cz r size",
"C x1 y1 z1 x2 y2 z2 r size", "H lox loy loz hix hiy hiz size",
"P x y z size"), then "X x y z graded ungraded" per point."""
import sys

import numpy as np

seed, n_shapes, n_points = (int(a) for a in sys.argv[1:4])
rng = np.random.default_rng(seed)
default, gradation = 0.1, 2.0
lg = np.log(gradation)
shapes = []
for i in range(n_shapes):
    kind = i % 4
    # The last 15% crowd into one small corner, with sizes near the default
    # (small grading margins), so that grid cells there are split.
    cluster = i >= 0.85 * n_shapes
    scale = 0.02 if cluster else 1.0
    if cluster:
        size = rng.uniform(0.098, 0.0999)
        c = 0.5 + rng.uniform(0, 0.004, 3)
    else:
        size = rng.uniform(0.002, 0.08) if i % 17 else 0.0
        c = rng.uniform(0, 1, 3)
    if kind == 0:
        shapes.append(("S", size, c, scale * rng.uniform(0.005, 0.05)))
    elif kind == 1:
        shapes.append(("C", size, c, c + scale * rng.uniform(-0.08, 0.08, 3),
                       scale * rng.uniform(0.005, 0.03)))
    elif kind == 2:
        shapes.append(("H", size, c, c + scale * rng.uniform(0.005, 0.06, 3)))
    else:
        shapes.append(("P", size, c))

# Half the points near shape centres, so that many lie inside shapes.
x = rng.uniform(-0.05, 1.05, size=(n_points, 3))
near = rng.integers(0, n_shapes, n_points // 2)
x[: n_points // 2] = [shapes[k][2] for k in near] + rng.normal(0, 0.01, (n_points // 2, 3))

graded = np.full(n_points, default)
ungraded = np.full(n_points, np.inf)
out = ["D %.17g %.17g" % (default, gradation)]
for shape in shapes:
    kind, size, c = shape[:3]
    if kind == "S":
        r = shape[3]
        d = np.maximum(np.linalg.norm(x - c, axis=1) - r, 0)
        out.append("S %.17g %.17g %.17g %.17g %.17g" % (*c, r, size))
    elif kind == "C":
        p2, r = shape[3], shape[4]
        length = np.linalg.norm(p2 - c)
        a = (p2 - c) / length
        t = (x - c) @ a
        radial = np.linalg.norm((x - c) - np.outer(t, a), axis=1)
        along = np.maximum(np.maximum(-t, t - length), 0)
        d = np.hypot(along, np.maximum(radial - r, 0))
        out.append("C %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g" % (*c, *p2, r, size))
    elif kind == "H":
        hi = shape[3]
        d = np.linalg.norm(np.maximum(np.maximum(c - x, x - hi), 0), axis=1)
        out.append("H %.17g %.17g %.17g %.17g %.17g %.17g %.17g" % (*c, *hi, size))
    else:
        d = np.linalg.norm(x - c, axis=1)
        out.append("P %.17g %.17g %.17g %.17g" % (*c, size))
    if size > 0:
        graded = np.minimum(graded, size + d * lg)
        ungraded = np.where(d <= 0, np.minimum(ungraded, size), ungraded)

ungraded = np.where(np.isinf(ungraded), default, ungraded)
for p, g, u in zip(x, graded, ungraded):
    out.append("X %.17g %.17g %.17g %.17g %.17g" % (*p, g, u))
print("\n".join(out))
