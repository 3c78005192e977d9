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


main(sys.argv[1])
