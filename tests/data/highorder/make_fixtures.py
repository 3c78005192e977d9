#!/usr/bin/python3
"""Makes the fixtures of the high-order conversion's comparison with gmsh.

Run from this folder with /usr/bin/python3 (python3-meshio) and gmsh 4.8 on
PATH; it rewrites:
  hybrid.mesh, ball.mesh        the linear inputs, written by meshio
  hybrid_gmsh.txt, ball_gmsh.txt gmsh's second-order result (SetOrder 2)

Each *_gmsh.txt holds "nodes N" and N lines of node coordinates, then per
element kind of the input "block KIND COUNT NODES" and, for every input
element in input order, the coordinates of all of its gmsh nodes on one
line. gmsh's elements are matched to the input ones by their corner sets.
"""
import subprocess

import meshio
import numpy as np

GMSH = "gmsh"
LINEAR = {"line": 2, "triangle": 3, "quad": 4, "tetra": 4, "pyramid": 5, "wedge": 6, "hexahedron": 8}
SECOND = {"line3": "line", "triangle6": "triangle", "quad9": "quad", "tetra10": "tetra",
          "pyramid14": "pyramid", "wedge18": "wedge", "hexahedron27": "hexahedron"}


def hybrid():
    """One hexahedron with a prism beside it, a pyramid on top and two
    tetrahedra against the pyramid, plus some edges, triangles and quads."""
    p = [
        (0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0),
        (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1),
        (2, 0.5, 0), (2, 0.5, 1),
        (0.5, 0.5, 1.5),
        (0.5, -0.6, 1.2), (1.6, 0.5, 1.3),
    ]
    cells = [
        ("line", [[0, 1], [9, 12], [1, 2]]),
        ("triangle", [[1, 8, 2], [5, 6, 10]]),
        ("quad", [[0, 3, 2, 1], [1, 2, 6, 5]]),
        ("tetra", [[4, 5, 10, 11], [5, 6, 10, 12]]),
        ("pyramid", [[4, 5, 6, 7, 10]]),
        ("wedge", [[1, 8, 2, 5, 9, 6]]),
        ("hexahedron", [[0, 1, 2, 3, 4, 5, 6, 7]]),
    ]
    return np.array(p, dtype=float), cells


def ball():
    geo = ('SetFactory("OpenCASCADE");\nSphere(1) = {0, 0, 0, 1};\n'
           'Mesh.MeshSizeMax = 0.45;\nMesh.MeshSizeMin = 0.45;\n')
    open("ball.geo", "w").write(geo)
    subprocess.run([GMSH, "ball.geo", "-3", "-format", "msh41", "-o", "ball_p1.msh"], check=True,
                   stdout=subprocess.DEVNULL)
    m = meshio.read("ball_p1.msh")
    cells = [(b.type, b.data.tolist()) for b in m.cells if b.type in ("tetra",)]
    return m.points, cells


def write_inputs(name, points, cells):
    refs = [np.full(len(c), 1 + i, dtype=np.int32) for i, (_, c) in enumerate(cells)]
    mesh = meshio.Mesh(points, [(t, np.array(c, dtype=np.int64)) for t, c in cells],
                       point_data={"medit:ref": np.arange(1, len(points) + 1, dtype=np.int32)},
                       cell_data={"medit:ref": refs})
    meshio.write(name + ".mesh", mesh)
    meshio.write(name + "_in.msh", meshio.Mesh(points, [(t, np.array(c)) for t, c in cells]),
                 file_format="gmsh22", binary=False)


def run_gmsh(name):
    script = ('Mesh.SaveAll = 1;\nMerge "%s_in.msh";\nSetOrder 2;\nSave "%s_out.msh";\n' % (name, name))
    open(name + "_order2.geo", "w").write(script)
    subprocess.run([GMSH, name + "_order2.geo", "-0"], check=True, stdout=subprocess.DEVNULL)
    return meshio.read(name + "_out.msh")


def key(points, corners):
    return tuple(sorted(tuple(points[c]) for c in corners))


def write_result(name, points, cells, out):
    lines = ["nodes %d" % len(out.points)]
    lines += ["%r %r %r" % tuple(float(x) for x in q) for q in out.points]
    blocks = {}
    for b in out.cells:
        if b.type in SECOND:
            blocks.setdefault(SECOND[b.type], []).extend(b.data.tolist())
    for kind, rows in cells:
        found = {}
        for row in blocks[kind]:
            found[key(out.points, row[:LINEAR[kind]])] = row
        per = len(blocks[kind][0])
        lines.append("block %s %d %d" % (kind, len(rows), per))
        for row in rows:
            g = found[key(points, row)]
            lines.append(" ".join("%r %r %r" % tuple(float(x) for x in out.points[n]) for n in g))
    open(name + "_gmsh.txt", "w").write("\n".join(lines) + "\n")


for name, make in (("hybrid", hybrid), ("ball", ball)):
    points, cells = make()
    write_inputs(name, points, cells)
    write_result(name, points, cells, run_gmsh(name))

# Only the inputs and results are kept.
import glob
import os
for f in glob.glob("*.msh") + glob.glob("*.geo") + glob.glob("*.geo_unrolled"):
    os.remove(f)
