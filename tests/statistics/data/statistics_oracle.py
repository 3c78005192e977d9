#!/usr/bin/python3
"""Expected machine-readable statistics of a .mesh file under the prefix "o",
computed independently of the library: per-element values with numpy from
the measures' definitions (cross-checked against VTK where it has the
measure), statistics with numpy, edges by a walk of the elements in each
kind's edge order. Prints one block per report:
    report <routine name>
    <the lines the report sends, one per line>
    end
"""
import math
import sys

import numpy as np
import vtk

KINDS = {"Triangles": "triangle", "Quadrilaterals": "quadrangle", "Tetrahedra": "tetrahedron",
         "Prisms": "prism", "Pyramids": "pyramid", "Hexahedra": "hexahedron"}
SIZES = {"triangle": 3, "quadrangle": 4, "tetrahedron": 4, "prism": 6, "pyramid": 5, "hexahedron": 8}


def read_mesh(path):
    tokens = open(path).read().split()
    points, elements, i = [], {k: [] for k in SIZES}, 0
    while i < len(tokens):
        word = tokens[i]
        i += 1
        if word == "Vertices":
            n = int(tokens[i]); i += 1
            for _ in range(n):
                points.append([float(x) for x in tokens[i:i + 3]]); i += 4
        elif word in KINDS:
            kind = KINDS[word]
            n = int(tokens[i]); i += 1
            for _ in range(n):
                elements[kind].append([int(x) for x in tokens[i:i + SIZES[kind]]]); i += SIZES[kind] + 1
        elif word in ("Edges",):
            n = int(tokens[i]); i += 1 + 3 * n
        elif word in ("MeshVersionFormatted", "Dimension"):
            i += 1
    return np.array(points), elements


def signed_volume(a, b, c, d):
    u, v, w = b - a, c - a, d - a
    return float(np.linalg.det(np.array([u, v, w]).T)) / 6.0


EDGE_SUM = {
    "hexahedron": [(3, 2), (0, 1), (4, 5), (7, 6), (3, 7), (2, 6), (1, 5), (0, 4), (3, 0), (7, 4), (6, 5), (2, 1)],
    "prism": [(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3), (0, 3), (1, 4), (2, 5)],
    "pyramid": [(0, 1), (1, 2), (2, 3), (3, 0), (0, 4), (1, 4), (2, 4), (3, 4)],
    "tetrahedron": [(0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3)],
}
SUB_TETRAHEDRA = {
    "hexahedron": [(0, 1, 3, 4), (1, 2, 3, 6), (4, 3, 7, 6), (4, 5, 1, 6), (4, 1, 3, 6),
                   (4, 5, 0, 7), (7, 5, 2, 6), (0, 2, 3, 7), (0, 1, 2, 5), (0, 5, 2, 7)],
    "prism": [(5, 3, 0, 4), (0, 1, 2, 4), (0, 2, 5, 4), (3, 1, 0, 5), (1, 3, 4, 5), (0, 1, 2, 5)],
    "pyramid": [(0, 1, 3, 4), (1, 2, 3, 4), (3, 0, 2, 4), (0, 1, 2, 4)],
    "tetrahedron": [(0, 1, 2, 3)],
}
# Reference volume factor f, and the mean of the squared edge lengths.
F = {"hexahedron": 1.0 / 6.0, "prism": math.sqrt(3.0) / 12.0, "tetrahedron": math.sqrt(2.0) / 12.0}
# The pyramid's reference: unit square base, apex at the height whose
# smallest sub-tetrahedron has the volume f * (mean squared edge)^1.5.
H = 0.8249474576006903
F["pyramid"] = (H / 6.0) / ((4.0 + 4.0 * (0.5 + H * H)) / 8.0) ** 1.5


def edge_sum(p, kind):
    return sum(float(np.sum((p[b] - p[a]) ** 2)) for a, b in EDGE_SUM[kind])


def vmin(p, kind):
    return min(signed_volume(*(p[i] for i in t)) for t in SUB_TETRAHEDRA[kind])


def element_validity(p, kind):
    s = edge_sum(p, kind)
    vref = (s / len(EDGE_SUM[kind])) ** 1.5 * F[kind]
    return (vref - vmin(p, kind)) / vref


def shape_factor(p, kind):
    s = edge_sum(p, kind)
    n = len(EDGE_SUM[kind])
    # k makes the reference element 1: k = n^1.5 / f.
    return 0.0 if s == 0 else vmin(p, kind) / s ** 1.5 * (n ** 1.5 / F[kind])


def triangle_area(a, b, c):
    return float(np.linalg.norm(np.cross(b - a, c - a))) / 2.0


def height(p):
    t = abs(signed_volume(*p)) * 3.0
    return min(t / triangle_area(p[a], p[b], p[c]) for a, b, c in ((0, 1, 2), (1, 2, 3), (2, 0, 3), (0, 1, 3)))


def vtk_tet_gamma(p):
    tet = vtk.vtkTetra()
    tet.GetPoints().SetDataTypeToDouble()
    for i in range(4):
        tet.GetPointIds().SetId(i, i)
        tet.GetPoints().SetPoint(i, *p[i])
    return vtk.vtkMeshQuality.TetAspectGamma(tet)


UNIT = [0, 0.01, 0.1, 0.2, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 1]
RATIO = [1, 1.5, 2, 3, 4, 5, 10, 100]
LONG_RATIO = RATIO + [1000, 10000]
ANGLE = [0, 15, 30, 45, 60, 75, 90, 105, 120, 135, 150, 165, 180]
SKEW = [0, 0.1, 0.25, 0.5, 0.75, 0.9, 1]


def vtk_quality(cell_type, p, measure):
    cell = {"triangle": vtk.vtkTriangle, "tetrahedron": vtk.vtkTetra}[cell_type]()
    cell.GetPoints().SetDataTypeToDouble()
    for i in range(len(p)):
        cell.GetPointIds().SetId(i, i)
        cell.GetPoints().SetPoint(i, *p[i])
    return getattr(vtk.vtkMeshQuality, measure)(cell)


def angle(p, q, r):
    u, v = r - q, p - q
    m = float(np.dot(u, u) * np.dot(v, v))
    if not m > 0:
        return 90.0
    return math.acos(min(1.0, max(-1.0, float(np.dot(u, v)) / math.sqrt(m)))) * 57.29577951308232


def unit_normal(a, b, c):
    n = np.cross(c - a, b - a)
    length = float(np.linalg.norm(n))
    return n / length if length > 0 else n


def skew(angles, reference, above):
    return max((max(angles) - reference) / above, (reference - min(angles)) / reference)


def triangle_aspect(a, b, c):
    area = triangle_area(a, b, c)
    if not area > 0:
        return math.inf
    l = [np.linalg.norm(a - b), np.linalg.norm(b - c), np.linalg.norm(c - a)]
    return float(max(l) * 0.14433756729740646 * (l[1] + l[0] + l[2]) / area)


def triangle_angles(p):
    return [angle(p[0], p[1], p[2]), angle(p[1], p[2], p[0]), angle(p[2], p[0], p[1])]


def quadrangle_angles(p):
    return [angle(p[0], p[1], p[2]), angle(p[1], p[2], p[3]), angle(p[2], p[3], p[0]), angle(p[3], p[0], p[1])]


def quadrangle_aspect(p):
    return max(triangle_aspect(p[a], p[b], p[c]) for a, b, c in ((1, 2, 3), (0, 1, 2), (2, 3, 0), (3, 0, 1))) * 0.7174389352143008


def planarity(p, q, r, s):
    t1 = (1 + float(np.dot(unit_normal(p, r, s), unit_normal(p, q, r)))) / 2
    t2 = (1 + float(np.dot(unit_normal(q, r, s), unit_normal(p, q, s)))) / 2
    return min(1.0, max(-1.0, min(t1, t2)))


def tetrahedron_aspect(p):
    v = signed_volume(*p)
    if not v > 0:
        return math.inf
    faces = sum(triangle_area(p[a], p[b], p[c]) for a, b, c in ((0, 2, 1), (0, 3, 2), (0, 1, 3), (1, 2, 3)))
    lmax = max(float(np.linalg.norm(p[b] - p[a])) for a, b in EDGE_SUM["tetrahedron"])
    return faces * (lmax * 0.06804138174397717) / v


def tetrahedron_angles(p):
    n1, n2, n3, n4 = (unit_normal(p[a], p[b], p[c]) for a, b, c in ((0, 1, 2), (0, 3, 1), (1, 3, 2), (0, 2, 3)))
    pairs = ((n1, n2), (n3, n1), (n4, n1), (n3, n2), (n4, n2), (n4, n3))
    return [180 - math.acos(min(1.0, max(-1.0, float(np.dot(a, b))))) * 57.29577319531843 for a, b in pairs]


def tetrahedron_skew(p):
    return max(min(1.0, max(0.0, skew(triangle_angles([p[a], p[b], p[c]]), 60, 120))) for a, b, c in
               ((0, 3, 1), (0, 1, 2), (1, 3, 2), (2, 3, 0)))


def hexahedron_aspect(p):
    s = edge_sum(p, "hexahedron")
    return math.sqrt(s) * (s * 0.004009376869372402) / vmin(p, "hexahedron")


def inverse(x, zero_when):
    return 0.0 if zero_when else 1.0 / x


# Measures of the mesh object's quality getters: routine, kind, values of one
# element, values per element, sum reported, default thresholds.
GETTER_MEASURES = [
    ("triangle_aspect_ratio", "triangle", lambda p: [triangle_aspect(*p)], 1, False, RATIO),
    ("triangle_angles", "triangle", triangle_angles, 3, False, ANGLE),
    ("triangle_equiangle_skew", "triangle", lambda p: [skew(triangle_angles(p), 60, 120)], 1, False, SKEW),
    ("triangle_area", "triangle", lambda p: [triangle_area(*p)], 1, True, []),
    ("triangle_inverse_aspect_ratio", "triangle",
     lambda p: [inverse(triangle_aspect(*p), not triangle_area(*p) > 0)], 1, False, UNIT),
    ("quadrangle_aspect_ratio", "quadrangle", lambda p: [quadrangle_aspect(p)], 1, False, RATIO),
    ("quadrangle_angles", "quadrangle", quadrangle_angles, 4, False, ANGLE),
    ("quadrangle_equiangle_skew", "quadrangle", lambda p: [skew(quadrangle_angles(p), 90, 90)], 1, False, SKEW),
    ("quadrangle_inverse_aspect_ratio", "quadrangle", lambda p: [1.0 / quadrangle_aspect(p)], 1, False, UNIT),
    ("quadrangle_planarity", "quadrangle", lambda p: [planarity(*p)], 1, True, []),
    ("tetrahedron_aspect_ratio", "tetrahedron", lambda p: [tetrahedron_aspect(p)], 1, False, LONG_RATIO),
    ("tetrahedron_angles", "tetrahedron", tetrahedron_angles, 6, False, ANGLE),
    ("tetrahedron_equiangle_skew", "tetrahedron", lambda p: [tetrahedron_skew(p)], 1, False, SKEW),
    ("tetrahedron_inverse_aspect_ratio", "tetrahedron",
     lambda p: [inverse(tetrahedron_aspect(p), not signed_volume(*p) > 0)], 1, False, UNIT),
    ("tetrahedron_volume", "tetrahedron", lambda p: [signed_volume(*p)], 1, True, []),
    ("hexahedron_aspect_ratio", "hexahedron", lambda p: [hexahedron_aspect(p)], 1, False, RATIO),
    ("hexahedron_inverse_aspect_ratio", "hexahedron", lambda p: [1.0 / hexahedron_aspect(p)], 1, False, UNIT),
]


def report(name, values, with_sum, thresholds, values_per_item=1):
    """The machine lines of one report of items (values_per_item each)."""
    values = np.asarray(values, float)
    items = np.repeat(np.arange(1, len(values) // values_per_item + 1), values_per_item)
    finite = ~np.isnan(values)
    lo, hi = values[finite].min(), values[finite].max()
    out = ["%s.min = %e" % (name, lo), "%s.max = %e" % (name, hi),
           "%s.avg = %e" % (name, values.mean()), "%s.var = %e" % (name, values.var())]
    if with_sum:
        out.append("%s.sum = %e" % (name, values.sum()))
    out += ["%s.count = %d" % (name, len(values)),
            "%s.min_achieved = %d" % (name, items[np.argmax(values == lo)]),
            "%s.max_achieved = %d" % (name, items[np.argmax(values == hi)])]
    n = len(thresholds)
    if n and hi - lo < 1e-9:
        out += ["%s.histogram.value = %.3e" % (name, lo), "%s.histogram.percent = 100 %%" % name]
    elif n and hi - lo > 1e-9:
        t = thresholds
        below = int(np.sum(values < t[0]))
        above = int(np.sum(values >= t[-1]))
        inner = [int(np.sum((values >= t[i]) & (values < t[i + 1]))) for i in range(n - 1)]
        pct = lambda c: c / len(values) * 100.0
        out += ["%s.histogram.threshold.%d = %e" % (name, i + 1, t[i]) for i in range(n)]
        if below:
            out.append("%s.histogram.count.0 = %d" % (name, below))
        out += ["%s.histogram.count.%d = %d" % (name, i + 1, c) for i, c in enumerate(inner)]
        if above:
            out.append("%s.histogram.count.%d = %d" % (name, n, above))
        if below:
            out.append("%s.histogram.percent.0 = %e" % (name, pct(below)))
        out += ["%s.histogram.percent.%d = %e" % (name, i + 1, pct(c)) for i, c in enumerate(inner)]
        if above:
            out.append("%s.histogram.percent.%d = %e" % (name, n, pct(above)))
    return out


EDGE_WALK = {
    "triangle": [(0, 1), (1, 2), (2, 0)],
    "quadrangle": [(0, 1), (1, 2), (2, 3), (3, 0)],
    "tetrahedron": [(0, 2), (2, 1), (1, 0), (0, 3), (3, 2), (1, 3)],
    "hexahedron": [(0, 1), (1, 2), (2, 3), (3, 0), (4, 5), (5, 6), (6, 7), (7, 4), (0, 4), (1, 5), (2, 6), (3, 7)],
    "pyramid": [(0, 1), (1, 2), (2, 3), (3, 0), (0, 4), (1, 4), (2, 4), (3, 4)],
    "prism": [(0, 2), (2, 1), (1, 0), (3, 5), (5, 4), (4, 3), (0, 3), (1, 4), (2, 5)],
}


def edge_lengths(points, elements, kinds):
    entries, seen = [], set()
    for kind in kinds:
        for e in elements[kind]:
            for a, b in EDGE_WALK[kind]:
                pair = (e[a], e[b])
                if frozenset(pair) not in seen:
                    seen.add(frozenset(pair))
                    entries.append(pair)
    return [float(np.linalg.norm(points[b - 1] - points[a - 1])) for a, b in entries]


def face_validity(p, kind):
    if kind == "tetrahedron":
        return signed_volume(*p) > 0
    tables = {
        "hexahedron": [(0, 1, 3), (1, 2, 3), (0, 2, 3), (0, 1, 2), (4, 0, 7), (0, 3, 7), (4, 3, 7), (4, 0, 3),
                       (5, 4, 6), (4, 7, 6), (5, 7, 6), (5, 4, 7), (1, 5, 2), (5, 6, 2), (1, 6, 2), (1, 5, 6),
                       (1, 4, 5), (1, 0, 4), (1, 0, 5), (0, 4, 5), (6, 7, 2), (7, 3, 2), (6, 3, 2), (6, 7, 3)],
        "pyramid": [(0, 1, 3), (1, 2, 3), (0, 2, 3), (0, 1, 2), (4, 0, 3), (4, 1, 0), (4, 2, 1), (2, 4, 3)],
        "prism": [(2, 3, 0), (2, 5, 3), (2, 5, 0), (5, 3, 0), (0, 3, 1), (1, 3, 4)],
    }
    g = p.mean(axis=0)
    return all(signed_volume(p[a], p[b], p[c], g) > 0 for a, b, c in tables[kind])


def main(path):
    points, elements = read_mesh(path)
    blocks = []
    for routine, kind, values, per_element, with_sum, thresholds in GETTER_MEASURES:
        coords = [points[np.array(e) - 1] for e in elements[kind]]
        if not coords:
            continue
        flat = [x for p in coords for x in values(p)]
        for p in coords:
            if kind == "triangle":
                assert abs(triangle_aspect(*p) - vtk_quality("triangle", p, "TriangleAspectRatio")) < 1e-9
            if kind == "tetrahedron" and signed_volume(*p) > 0:
                assert abs(tetrahedron_aspect(p) - vtk_quality("tetrahedron", p, "TetAspectRatio")) < 1e-9
                assert abs(signed_volume(*p) - vtk_quality("tetrahedron", p, "TetVolume")) < 1e-12
        key = "tetrahedron.angles" if routine == "tetrahedron_angles" else routine.replace(kind + "_", kind + ".", 1)
        blocks.append((routine, report("VALID.o." + key, flat, with_sum, thresholds, per_element)))
    for kind in ("tetrahedron", "hexahedron", "pyramid", "prism"):
        coords = [points[np.array(e) - 1] for e in elements[kind]]
        if not coords:
            continue
        shape = [shape_factor(p, kind) for p in coords]
        if kind == "tetrahedron":
            for p, s in zip(coords, shape):
                if signed_volume(*p) > 0:
                    assert abs(s - 1.0 / vtk_tet_gamma(p)) < 1e-9, (s, vtk_tet_gamma(p))
            blocks.append(("tetrahedron_height", report("VALID.o.tetrahedron.height", [height(p) for p in coords], True, [])))
        blocks.append(("%s_shape_factor" % kind, report("VALID.o.%s.shape_factor" % kind, shape, False, UNIT)))
        blocks.append(("%s_element_validity" % kind,
                       report("VALID.o.%s.element_validity" % kind, [element_validity(p, kind) for p in coords], False, UNIT)))
        ratio = sum(face_validity(p, kind) for p in coords) / len(coords)
        fmt = "%.3e" if kind == "tetrahedron" else "%e"
        blocks.append(("%s_face_element_validity" % kind,
                       [("VALID.o.%s.face_element_validity.ratio =" + fmt + " ") % (kind, ratio)]))
    walks = {"triangle": ["triangle"], "quadrangle": ["quadrangle"], "surface": ["triangle", "quadrangle"],
             "tetrahedron": ["tetrahedron"], "hexahedron": ["hexahedron"], "pyramid": ["pyramid"], "prism": ["prism"]}
    for routine, kinds in walks.items():
        lengths = edge_lengths(points, elements, kinds)
        if lengths:
            blocks.append(("%s_edge_length" % routine, report("VALID.o.%s_edges.length" % routine, lengths, False, [])))
    for name, lines in blocks:
        print("report " + name)
        for line in lines:
            print(line)
        print("end")


if __name__ == "__main__":
    main(sys.argv[1])
