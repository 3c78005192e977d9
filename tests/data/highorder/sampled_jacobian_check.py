#!/usr/bin/python3
"""Checks a converted second-order mesh with numpy: every element whose
straight element (its nodes at the centres of their corners) has a positive
Jacobian at every sample point must keep a positive Jacobian, sampled from
the Lagrange map of its nodes.

Usage: sampled_jacobian_check.py ELEMENTS_FILE
The file holds one element a line: its kind (tetrahedron, pyramid, prism,
hexahedron) and the coordinates of its nodes in the library's node order.
Prints per kind "KIND elements E straight_valid S curved_invalid C", then
one "invalid KIND LINE MIN" line per failing element (LINE counts from 1).
"""
import sys

import numpy as np

from jacobian_oracle import KINDS, basis, parameters, samples


def straight_weights(kind):
    """Rows: each node as a mean of corners, as straight nodes are made."""
    d = KINDS[kind]
    nv = len(d["vertices"])
    slots = [[i] for i in range(nv)] + [list(e) for e in d["edges"]] + \
            [list(q) for q in d["quads"]]
    if kind == "hexahedron":
        slots.append(list(range(8)))
    w = np.zeros((len(slots), nv))
    for row, corners in enumerate(slots):
        w[row, corners] = 1.0 / len(corners)
    return w


def minimum_jacobians(kind, nodes):
    """Smallest sampled J of each element; nodes: (E, n, 3)."""
    params = parameters(kind)
    inverse = np.linalg.inv(np.array([basis(kind, p)[0] for p in params]))
    points = samples(kind, 7)
    gradients = np.array([basis(kind, p)[1] @ inverse for p in points])  # (S, 3, n)
    matrices = np.einsum("sdn,enc->esdc", gradients, nodes)
    j = np.linalg.det(matrices)
    if kind == "pyramid":
        j /= np.array([(1 - p[2]) ** 2 for p in points])[None, :]
    return j.min(axis=1)


def main():
    by_kind = {}
    for number, line in enumerate(open(sys.argv[1]), start=1):
        fields = line.split()
        if not fields:
            continue
        by_kind.setdefault(fields[0], []).append((number, [float(x) for x in fields[1:]]))
    failures = []
    for kind in ("tetrahedron", "pyramid", "prism", "hexahedron"):
        rows = by_kind.get(kind, [])
        if not rows:
            continue
        n = len(parameters(kind))
        lines = [r[0] for r in rows]
        nodes = np.array([r[1] for r in rows]).reshape(len(rows), n, 3)
        nv = len(KINDS[kind]["vertices"])
        straight = np.einsum("nv,evc->enc", straight_weights(kind), nodes[:, :nv, :])
        valid = minimum_jacobians(kind, straight) > 0
        curved = minimum_jacobians(kind, nodes)
        bad = valid & ~(curved > 0)
        print("%s elements %d straight_valid %d curved_invalid %d" %
              (kind, len(rows), int(valid.sum()), int(bad.sum())))
        failures += [(kind, lines[i], curved[i]) for i in np.nonzero(bad)[0]]
    for kind, line, value in failures:
        print("invalid %s %d %.6g" % (kind, line, value))


if __name__ == "__main__":
    main()
