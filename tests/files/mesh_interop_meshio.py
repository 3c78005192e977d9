"""Interoperability with meshio (Debian's python3-meshio), run by the
mesh_interop test through /usr/bin/python3.

  mesh_interop_meshio.py write DIR   writes DIR/meshio.mesh and DIR/meshio.meshb
  mesh_interop_meshio.py check DIR   reads DIR/ours.mesh and DIR/ours.meshb and
                                     compares them with the same data

The data is fixed here and in the test: 8 vertices with refs 1..8, two
tetrahedra (refs 10, 11), two triangles (20, 21) and one hexahedron (30).
"""
import sys

import meshio
import numpy as np

POINTS = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 1, 1], [1, 1, 0], [1, 0, 1],
                   [0, 1, 1]], dtype=np.float64) * 0.5 + np.array([0.125, -0.25, 2.0])
CELLS = {
    "tetra": ([[0, 1, 2, 3], [1, 2, 3, 4]], [10, 11]),
    "triangle": ([[0, 1, 2], [1, 2, 4]], [20, 21]),
    "hexahedron": ([[0, 1, 5, 2, 3, 6, 4, 7]], [30]),
}


def expected_mesh():
    i32 = lambda a: np.array(a, dtype=np.int32)
    blocks = [(kind, i32(c)) for kind, (c, _) in CELLS.items()]
    refs = [i32(r) for _, (_, r) in CELLS.items()]
    return meshio.Mesh(POINTS, blocks, point_data={"medit:ref": i32(np.arange(1, 9))},
                       cell_data={"medit:ref": refs})


def check(path):
    m = meshio.read(path)
    problems = []
    if not np.array_equal(m.points, POINTS):
        problems.append("points differ: %s" % m.points)
    if list(m.point_data.get("medit:ref", [])) != list(range(1, 9)):
        problems.append("vertex refs differ: %s" % m.point_data.get("medit:ref"))
    found = {}
    for block, refs in zip(m.cells, m.cell_data.get("medit:ref", [None] * len(m.cells))):
        found[block.type] = (block.data.tolist(), None if refs is None else list(refs))
    for kind, (cells, refs) in CELLS.items():
        if kind not in found:
            problems.append("%s missing" % kind)
        elif found[kind] != (cells, refs):
            problems.append("%s differ: %s" % (kind, found[kind]))
    if set(found) != set(CELLS):
        problems.append("unexpected blocks: %s" % sorted(found))
    for p in problems:
        print("%s: %s" % (path, p))
    return not problems


def main():
    mode, directory = sys.argv[1], sys.argv[2]
    if mode == "write":
        for ext in ("mesh", "meshb"):
            meshio.write("%s/meshio.%s" % (directory, ext), expected_mesh())
        return 0
    ok = all([check("%s/ours.%s" % (directory, ext)) for ext in ("mesh", "meshb")])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
