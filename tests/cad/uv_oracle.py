"""Independent answers for the uv-domain tests.

delaunay FILE: FILE holds one "x y" point per line; prints every edge of
scipy's Delaunay triangulation as "i j" (1-based line numbers, i < j).

contains FILE: FILE holds "ring N" followed by N "u v" lines for each ring
(the first is the outer one, the rest holes), then "points M" and M "u v"
lines; prints "inside distance" per point: shapely's Polygon.contains and the
distance to the polygon's boundary.
"""
import sys

import numpy as np


def delaunay(path):
    from scipy.spatial import Delaunay
    points = np.loadtxt(path, ndmin=2)
    edges = set()
    for simplex in Delaunay(points).simplices:
        for a, b in ((0, 1), (1, 2), (2, 0)):
            i, j = sorted((int(simplex[a]) + 1, int(simplex[b]) + 1))
            edges.add((i, j))
    for i, j in sorted(edges):
        print(i, j)


def contains(path):
    from shapely.geometry import Point, Polygon
    from shapely.prepared import prep
    with open(path) as f:
        tokens = f.read().split()
    pos = 0
    rings = []
    points = []
    while pos < len(tokens):
        word, count = tokens[pos], int(tokens[pos + 1])
        pos += 2
        values = [(float(tokens[pos + 2 * k]), float(tokens[pos + 2 * k + 1])) for k in range(count)]
        pos += 2 * count
        if word == "ring":
            rings.append(values)
        else:
            points = values
    polygon = Polygon(rings[0], rings[1:])
    prepared = prep(polygon)
    boundary = polygon.boundary
    out = []
    for u, v in points:
        p = Point(u, v)
        out.append("%d %.17g" % (1 if prepared.contains(p) else 0, boundary.distance(p)))
    print("\n".join(out))


if __name__ == "__main__":
    {"delaunay": delaunay, "contains": contains}[sys.argv[1]](sys.argv[2])
