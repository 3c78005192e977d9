#!/usr/bin/python3
"""Makes the fixtures of the curving tests of the high-order conversion.

Run from this folder with /usr/bin/python3 (python3-meshio) and gmsh on
PATH; it rewrites:
  ball_h035.mesh, ball_h020.mesh  linear unit balls (tetrahedra and their
                                  boundary triangles), gmsh sizes 0.35, 0.2
  ball_hybrid.mesh                the same with Mesh.RecombineAll: boundary
                                  quadrangles, pyramids and tetrahedra
  ball_p2_volume.mesh             the linear volume of a second-order gmsh
                                  ball made from its geometry, corners
                                  numbered 1..n in gmsh order
  ball_p2_surface.txt             its second-order boundary: "vertices N"
                                  and N coordinates (the n corners first,
                                  then gmsh's boundary mid-nodes), then
                                  "triangles T" and per triangle its three
                                  corners and three edge nodes (edges
                                  (0,1) (1,2) (2,0)), in the volume's
                                  triangle order
"""
import subprocess

import meshio
import numpy as np

GMSH = "gmsh"


def gmsh_ball(name, size, extra="", order=1):
    geo = ('SetFactory("OpenCASCADE");\nSphere(1) = {0, 0, 0, 1};\n'
           'Mesh.MeshSizeMax = %g;\nMesh.MeshSizeMin = %g;\n%s' % (size, size, extra))
    open(name + ".geo", "w").write(geo)
    subprocess.run([GMSH, name + ".geo", "-3", "-order", str(order), "-format", "msh41",
                    "-o", name + ".msh"], check=True, stdout=subprocess.DEVNULL)
    return meshio.read(name + ".msh")


def write_linear(name, m):
    keep = [(b.type, b.data) for b in m.cells
            if b.type in ("triangle", "quad", "tetra", "pyramid", "wedge", "hexahedron")]
    used = np.unique(np.concatenate([c.ravel() for _, c in keep]))
    new = -np.ones(len(m.points), dtype=np.int64)
    new[used] = np.arange(len(used))
    cells = [(t, new[c]) for t, c in keep]
    refs = [np.full(len(c), 1, dtype=np.int32) for _, c in cells]
    meshio.write(name + ".mesh", meshio.Mesh(m.points[used], cells,
                                             point_data={"medit:ref": np.zeros(len(used), dtype=np.int32)},
                                             cell_data={"medit:ref": refs}))


for name, size, extra in (("ball_h035", 0.35, ""), ("ball_h020", 0.2, ""),
                          ("ball_hybrid", 0.3, "Mesh.RecombineAll = 1;\n")):
    write_linear(name, gmsh_ball(name, size, extra))

# A second-order ball: boundary mid-nodes on the sphere, split into its
# linear volume and its second-order boundary surface.
m = gmsh_ball("ball_p2", 0.4, "", order=2)
tets = np.concatenate([b.data for b in m.cells if b.type == "tetra10"])
tris = np.concatenate([b.data for b in m.cells if b.type == "triangle6"])
corners = np.unique(tets[:, :4])
corners.sort()
number = -np.ones(len(m.points), dtype=np.int64)
number[corners] = np.arange(1, len(corners) + 1)
mids = np.unique(tris[:, 3:])
surface_number = number.copy()
surface_number[mids] = len(corners) + np.arange(1, len(mids) + 1)
meshio.write("ball_p2_volume.mesh",
             meshio.Mesh(m.points[corners], [("triangle", number[tris[:, :3]] - 1),
                                              ("tetra", number[tets[:, :4]] - 1)],
                         point_data={"medit:ref": np.zeros(len(corners), dtype=np.int32)},
                         cell_data={"medit:ref": [np.full(len(tris), 1, dtype=np.int32),
                                                  np.full(len(tets), 1, dtype=np.int32)]}))
points = np.concatenate([m.points[corners], m.points[mids]])
with open("ball_p2_surface.txt", "w") as f:
    f.write("vertices %d\n" % len(points))
    for p in points:
        f.write("%r %r %r\n" % tuple(float(x) for x in p))
    f.write("triangles %d\n" % len(tris))
    for t in tris:
        f.write(" ".join(str(int(surface_number[v])) for v in t) + "\n")

import glob
import os
for f in glob.glob("*.msh") + glob.glob("*.geo"):
    os.remove(f)
