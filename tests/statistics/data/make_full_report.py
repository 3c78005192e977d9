#!/usr/bin/python3
"""Writes full_report.mesh and the transcripts its full statistics report must
produce, computed independently of the library:
  full_report.human    the human-readable report (prefix NULL)
  full_report.machine  the machine-readable report under the prefix "o"
  full_report.counts   the element counts read back by meshio
Each transcript is the concatenation of the message texts in order.

The mesh is every_kind.mesh with its inverted tetrahedron moved first (an
infinite aspect ratio first keeps the running variance infinite rather than
NaN) and two mesh edges added. Per-element values come from
statistics_oracle.py (numpy); the running statistics follow the library's
documented recurrences, the texts Python's % formatting."""
import math

import meshio
import numpy as np

import statistics_oracle as o

points, elements = o.read_mesh("every_kind.mesh")
elements["tetrahedron"] = elements["tetrahedron"][-1:] + elements["tetrahedron"][:-1]
assert o.signed_volume(*points[np.array(elements["tetrahedron"][0]) - 1]) < 0
edges = [[1, 2], [2, 5]]

WORDS = {"triangle": "Triangles", "quadrangle": "Quadrilaterals", "tetrahedron": "Tetrahedra",
         "prism": "Prisms", "pyramid": "Pyramids", "hexahedron": "Hexahedra"}
with open("full_report.mesh", "w") as f:
    f.write("MeshVersionFormatted 2\n\nDimension 3\n\nVertices\n%d\n" % len(points))
    for p in points:
        f.write("%.17g %.17g %.17g 0\n" % tuple(p))
    f.write("\nEdges\n%d\n" % len(edges))
    for e in edges:
        f.write("%d %d 1\n" % tuple(e))
    for kind in ("triangle", "quadrangle", "tetrahedron", "prism", "pyramid", "hexahedron"):
        f.write("\n%s\n%d\n" % (WORDS[kind], len(elements[kind])))
        for e in elements[kind]:
            f.write(" ".join(str(x) for x in e) + " 1\n")
    f.write("\nEnd\n")


def accumulate(values, per_item):
    """min, max with their first items, running mean and variance, sum, k."""
    lo, hi, lo_item, hi_item = math.inf, -math.inf, 0, 0
    mean = variance = total = 0.0
    k = 0
    for index, x in enumerate(values):
        item = index // per_item + 1
        total += x
        if x < lo:
            lo, lo_item = x, item
        if x > hi:
            hi, hi_item = x, item
        k += 1
        if k > 1:
            if variance < math.inf and mean < math.inf:
                m = ((k - 1.0) * mean) / k + x / k
                variance = ((k - 1.0) / k) * (variance + (mean - m) ** 2) + (x - m) ** 2 / k
            else:
                variance = mean = math.inf
        mean = ((k - 1.0) * mean) / k + x / k
    return lo, hi, lo_item, hi_item, mean, variance, total, k


def histogram(name, values, t, human):
    n, size = len(t), len(values)
    below = sum(1 for x in values if x < t[0])
    above = sum(1 for x in values if not x < t[0] and x >= t[-1])
    inner = [sum(1 for x in values if t[i] <= x < t[i + 1]) for i in range(n - 1)]
    pct = lambda c: c / size * 100.0
    if human:
        out = "     histogram:\n"
        if below:
            out += "        [-inf , %.3e[:  %.2f%%    (%d)\n" % (t[0], pct(below), below)
        for i, c in enumerate(inner):
            out += "        [%.3e , %.3e[:  %.2f%%    (%d)\n" % (t[i], t[i + 1], pct(c), c)
        if above:
            out += "        [%.3e , inf[:  %.2f%%    (%d)\n" % (t[-1], pct(above), above)
        return out
    out = "".join("%s.histogram.threshold.%d = %e\n" % (name, i + 1, t[i]) for i in range(n))
    if below:
        out += "%s.histogram.count.0 = %d\n" % (name, below)
    out += "".join("%s.histogram.count.%d = %d\n" % (name, i + 1, c) for i, c in enumerate(inner))
    if above:
        out += "%s.histogram.count.%d = %d\n" % (name, n, above)
    if below:
        out += "%s.histogram.percent.0 = %e\n" % (name, pct(below))
    out += "".join("%s.histogram.percent.%d = %e\n" % (name, i + 1, pct(c)) for i, c in enumerate(inner))
    if above:
        out += "%s.histogram.percent.%d = %e\n" % (name, n, pct(above))
    return out


def report(name, values, per_item, item_vertices, with_sum, t, human):
    lo, hi, lo_item, hi_item, mean, variance, total, k = accumulate(values, per_item)
    if human:
        out = "  %s:\n     min         : %.3e\n     max         : %.3e\n     average     : %.3e\n" \
              "     variance    : %.3e\n" % (name, lo, hi, mean, variance)
        if with_sum:
            out += "     sum         : %.3e\n" % total
        out += "     sample size : %d\n" % k
        for word, item in (("min", lo_item), ("max", hi_item)):
            out += "     %s achieved for %d :" % (word, item)
            out += "".join(" %d" % v for v in item_vertices[item - 1]) + "\n"
        if t and hi - lo < 1e-9:
            out += "     histogram : value = %.3e   :   100 %%\n" % lo
    else:
        out = "%s.min = %e\n%s.max = %e\n%s.avg = %e\n%s.var = %e\n" % (name, lo, name, hi, name, mean,
                                                                       name, variance)
        if with_sum:
            out += "%s.sum = %e\n" % (name, total)
        out += "%s.count = %d\n%s.min_achieved = %d\n%s.max_achieved = %d\n" % (name, k, name, lo_item,
                                                                                 name, hi_item)
        if t and hi - lo < 1e-9:
            out += "%s.histogram.value = %.3e\n%s.histogram.percent = 100 %%\n" % (name, lo, name)
    if t and hi - lo > 1e-9:
        out += histogram(name, values, t, human)
    return out


def getter(routine):
    return next(m for m in o.GETTER_MEASURES if m[0] == routine)


def volume_measure(routine, kind):
    if routine == "height":
        return o.height, True, []
    if routine == "shape_factor":
        return lambda p: o.shape_factor(p, kind), False, o.UNIT
    return lambda p: o.element_validity(p, kind), False, o.UNIT


# The full report's order: what each kind reports, then the edge lengths.
ORDER = [("triangle", ["aspect_ratio", "angles", "equiangle_skew", "area"]),
         ("quadrangle", ["aspect_ratio", "angles", "equiangle_skew", "planarity"]),
         ("tetrahedron", ["aspect_ratio", "angles", "equiangle_skew", "volume", "height", "shape_factor",
                          "element_validity", "face_element_validity"]),
         ("hexahedron", ["aspect_ratio", "shape_factor", "element_validity", "face_element_validity"]),
         ("pyramid", ["shape_factor", "element_validity", "face_element_validity"]),
         ("prism", ["shape_factor", "element_validity", "face_element_validity"])]
COUNTS = [("vertex", "vertices"), ("edge", "edges"), ("triangle", "triangles"),
          ("quadrangle", "quadrilaterals"), ("tetrahedra", "tetrahedra"), ("hexahedra", "hexahedra"),
          ("pyramid", "pyramids"), ("prism", "prisms"), ("subdomain", "volume subdomains")]


def meshio_counts():
    m = meshio.read("full_report.mesh")
    cells = {"line": 0, "triangle": 0, "quad": 0, "tetra": 0, "hexahedron": 0, "pyramid": 0, "wedge": 0}
    for block in m.cells:
        cells[block.type] += len(block.data)
    return [len(m.points), cells["line"], cells["triangle"], cells["quad"], cells["tetra"],
            cells["hexahedron"], cells["pyramid"], cells["wedge"], 0]


def full_report(human):
    prefix = "VALID.o."
    out = "Mesh statistics : \n" if human else ""
    counts = meshio_counts()
    t, q = counts[2], counts[3]
    if not human and t > 0 and q > 0:
        out += "VALID.o.triangle.ratio = %e\nVALID.o.quadrangle.ratio = %e\n" % (t / (t + q), q / (t + q))
    for (key, word), n in zip(COUNTS, counts):
        if n > 0:
            out += ("  number of %s : %d \n" % (word, n)) if human else ("VALID.o.%s.count = %d\n" % (key, n))
    for kind, measures in ORDER:
        coords = [points[np.array(e) - 1] for e in elements[kind]]
        if not coords:
            continue
        for measure in measures:
            if measure == "face_element_validity":
                ratio = sum(o.face_validity(p, kind) for p in coords) / len(coords)
                fmt = "%.3e" if kind == "tetrahedron" else "%e"
                line = ("%s face_element_validity ratio =" + fmt + " \n ") % (kind, ratio)
                out += line if human else "VALID.o." + kind + "." + line[len(kind) + 1:].replace(" ratio =", ".ratio =", 1)
                continue
            routine = kind + "_" + measure
            if routine in [m[0] for m in o.GETTER_MEASURES]:
                _, _, fn, per, with_sum, thresholds = getter(routine)
            else:
                fn, with_sum, thresholds = volume_measure(measure, kind)
                fn, per = (lambda f: lambda p: [f(p)])(fn), 1
            values = [x for p in coords for x in fn(p)]
            title = "tetrahedron diedral angles" if routine == "tetrahedron_angles" else routine.replace("_", " ")
            name = title if human else prefix + kind + "." + measure
            out += report(name, values, per, elements[kind], with_sum, thresholds, human)
    for kind in ("triangle", "quadrangle", "tetrahedron", "hexahedron", "pyramid", "prism"):
        entries, seen = [], set()
        for e in elements[kind]:
            for a, b in o.EDGE_WALK[kind]:
                if frozenset((e[a], e[b])) not in seen:
                    seen.add(frozenset((e[a], e[b])))
                    entries.append((e[a], e[b]))
        if not entries:
            continue
        lengths = [float(np.linalg.norm(points[b - 1] - points[a - 1])) for a, b in entries]
        name = ("%s elements edges length" % kind) if human else "VALID.o.%s_edges.length" % kind
        out += report(name, lengths, 1, entries, False, [], human)
    return out


open("full_report.human", "w").write(full_report(True))
open("full_report.machine", "w").write(full_report(False))
open("full_report.counts", "w").write(" ".join(str(n) for n in meshio_counts()) + "\n")
