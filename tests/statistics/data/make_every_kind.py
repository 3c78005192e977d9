#!/usr/bin/python3
"""Writes every_kind.mesh: a few elements of each kind on a perturbed grid of
points, one of them inverted per volume kind, plus surface triangles and
quadrangles, so that every measure has a spread and a histogram."""
import numpy as np

rng = np.random.default_rng(7)
n = 3
points = []
index = {}
for k in range(n):
    for j in range(n):
        for i in range(n):
            index[(i, j, k)] = len(points) + 1
            points.append(np.array([i, j, k], float) + rng.uniform(-0.15, 0.15, 3))


def v(i, j, k):
    return index[(i, j, k)]


hexahedra = [
    [v(0, 0, 0), v(1, 0, 0), v(1, 1, 0), v(0, 1, 0), v(0, 0, 1), v(1, 0, 1), v(1, 1, 1), v(0, 1, 1)],
    [v(1, 0, 0), v(2, 0, 0), v(2, 1, 0), v(1, 1, 0), v(1, 0, 1), v(2, 0, 1), v(2, 1, 1), v(1, 1, 1)],
    # inverted: the two faces exchanged
    [v(0, 1, 2), v(1, 1, 2), v(1, 2, 2), v(0, 2, 2), v(0, 1, 1), v(1, 1, 1), v(1, 2, 1), v(0, 2, 1)],
]
prisms = [
    [v(0, 1, 0), v(1, 1, 0), v(0, 2, 0), v(0, 1, 1), v(1, 1, 1), v(0, 2, 1)],
    [v(1, 1, 0), v(1, 2, 0), v(0, 2, 0), v(1, 1, 1), v(1, 2, 1), v(0, 2, 1)],
    [v(1, 1, 1), v(2, 1, 1), v(1, 2, 1), v(1, 1, 0), v(2, 1, 0), v(1, 2, 0)],
]
pyramids = [
    [v(0, 0, 1), v(1, 0, 1), v(1, 1, 1), v(0, 1, 1), v(0, 0, 2)],
    [v(1, 0, 1), v(2, 0, 1), v(2, 1, 1), v(1, 1, 1), v(2, 1, 2)],
    [v(1, 1, 2), v(2, 1, 2), v(2, 2, 2), v(1, 2, 2), v(2, 2, 1)],
]
tetrahedra = [
    [v(0, 0, 2), v(1, 0, 2), v(0, 1, 2), v(1, 1, 1)],
    [v(1, 0, 2), v(1, 1, 2), v(0, 1, 2), v(1, 1, 1)],
    [v(2, 1, 0), v(2, 2, 0), v(1, 2, 0), v(2, 2, 1)],
    [v(1, 0, 2), v(2, 0, 2), v(1, 1, 2), v(1, 0, 1)],
]
triangles = [
    [v(0, 0, 0), v(1, 0, 0), v(1, 1, 0)],
    [v(0, 0, 0), v(1, 1, 0), v(0, 1, 0)],
    [v(1, 0, 0), v(2, 0, 0), v(2, 1, 0)],
    [v(0, 2, 2), v(1, 2, 2), v(0, 2, 1)],
]
quadrangles = [
    [v(1, 0, 0), v(2, 0, 0), v(2, 1, 0), v(1, 1, 0)],
    [v(0, 0, 0), v(0, 0, 1), v(1, 0, 1), v(1, 0, 0)],
    [v(2, 0, 0), v(2, 0, 1), v(2, 1, 1), v(2, 1, 0)],
]


def orient(tet):
    p = [points[i - 1] for i in tet]
    return np.linalg.det(np.array([p[1] - p[0], p[2] - p[0], p[3] - p[0]]))


# The last tetrahedron is made negative, the others positive.
for t in tetrahedra[:-1]:
    if orient(t) < 0:
        t[2], t[3] = t[3], t[2]
if orient(tetrahedra[-1]) > 0:
    tetrahedra[-1][2], tetrahedra[-1][3] = tetrahedra[-1][3], tetrahedra[-1][2]

with open("every_kind.mesh", "w") as f:
    f.write("MeshVersionFormatted 2\n\nDimension 3\n\nVertices\n%d\n" % len(points))
    for p in points:
        f.write("%.17g %.17g %.17g 0\n" % tuple(p))
    for name, elements in (("Triangles", triangles), ("Quadrilaterals", quadrangles),
                           ("Tetrahedra", tetrahedra), ("Prisms", prisms),
                           ("Pyramids", pyramids), ("Hexahedra", hexahedra)):
        f.write("\n%s\n%d\n" % (name, len(elements)))
        for e in elements:
            f.write(" ".join(str(x) for x in e) + " 1\n")
    f.write("\nEnd\n")
