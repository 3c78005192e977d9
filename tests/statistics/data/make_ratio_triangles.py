#!/usr/bin/python3
"""Writes ratio_triangles.mesh: four separate triangles whose aspect ratios
(longest side times perimeter over area, scaled so the equilateral triangle
gives 1) are 1, 2, 3 and 4, in this order. Each is isosceles on a unit base;
its apex height is found by bisection with numpy."""
import numpy as np


def aspect(h):
    p = np.array([[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.5, h, 0.0]])
    sides = [np.linalg.norm(p[i] - p[(i + 1) % 3]) for i in range(3)]
    area = np.linalg.norm(np.cross(p[1] - p[0], p[2] - p[0])) / 2
    return max(sides) * sum(sides) / area / (6 * np.sqrt(3)) * 1.5


def height_for(target):
    # Flatter than equilateral: the aspect ratio falls as the apex rises.
    lo, hi = 1e-6, np.sqrt(3) / 2
    for _ in range(200):
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if aspect(mid) > target else (lo, mid)
    return (lo + hi) / 2


assert abs(aspect(np.sqrt(3) / 2) - 1) < 1e-12
heights = [np.sqrt(3) / 2] + [height_for(t) for t in (2, 3, 4)]
with open("ratio_triangles.mesh", "w") as f:
    f.write("MeshVersionFormatted 2\n\nDimension 3\n\nVertices\n12\n")
    for k, h in enumerate(heights):
        x = 2.0 * k
        for p in ((x, 0.0), (x + 1.0, 0.0), (x + 0.5, h)):
            f.write("%.17g %.17g 0 0\n" % (p[0], p[1]))
    f.write("\nTriangles\n4\n")
    for k in range(4):
        f.write("%d %d %d 1\n" % (3 * k + 1, 3 * k + 2, 3 * k + 3))
    f.write("\nEnd\n")
print([aspect(h) for h in heights])
