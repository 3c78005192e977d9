#!/usr/bin/python3
"""Makes pipe.mesh, the linear pipe of the conversion's validity checks.

Run from this folder with /usr/bin/python3 (python3-meshio) and gmsh 4.8 on
PATH. The pipe (inner radius 0.5, outer 1, length 1) has a thin layer of
hexahedra (radial thickness 0.04) lining its curved inner wall, extruded
from quadrangles; gmsh fills the rest with tetrahedra and puts pyramids
where they meet the layer's quadrangles. The boundary triangles and
quadrangles are gmsh's surface elements that bound exactly one volume
element (the layer's outer side lies inside the pipe and is left out).
"""
import subprocess

import meshio
import numpy as np

GMSH = "gmsh"

GEO = """r1 = 0.5; t = 0.04; r2 = 1.0; L = 1.0; h = 0.2;
Point(1) = {0, 0, 0, h};
For i In {0:3}
  Point(10 + i) = {r1 * Cos(i * Pi / 2), r1 * Sin(i * Pi / 2), 0, h};
  Point(20 + i) = {(r1 + t) * Cos(i * Pi / 2), (r1 + t) * Sin(i * Pi / 2), 0, h};
  Point(30 + i) = {r2 * Cos(i * Pi / 2), r2 * Sin(i * Pi / 2), 0, h};
EndFor
For i In {0:3}
  Circle(10 + i) = {10 + i, 1, 10 + (i + 1) % 4};
  Circle(20 + i) = {20 + i, 1, 20 + (i + 1) % 4};
  Circle(30 + i) = {30 + i, 1, 30 + (i + 1) % 4};
  Line(40 + i) = {10 + i, 20 + i};
EndFor
For i In {0:3}
  Curve Loop(50 + i) = {40 + i, 20 + i, -(40 + (i + 1) % 4), -(10 + i)};
  Plane Surface(50 + i) = {50 + i};
  Transfinite Curve{10 + i, 20 + i} = 8;
  Transfinite Curve{40 + i} = 2;
  Transfinite Surface{50 + i};
  Recombine Surface{50 + i};
EndFor
Curve Loop(60) = {20, 21, 22, 23};
Curve Loop(61) = {30, 31, 32, 33};
Plane Surface(62) = {61, 60};
Extrude {0, 0, L} { Surface{50, 51, 52, 53}; Layers{5}; Recombine; }
Extrude {0, 0, L} { Surface{62}; }
"""

# Faces of each volume kind as corner positions (any orientation: only
# their corner sets are compared).
FACES = {
    "tetra": [(0, 1, 2), (0, 1, 3), (1, 2, 3), (0, 2, 3)],
    "pyramid": [(0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4), (0, 1, 2, 3)],
    "wedge": [(0, 1, 2), (3, 4, 5), (0, 1, 4, 3), (1, 2, 5, 4), (2, 0, 3, 5)],
    "hexahedron": [(0, 1, 2, 3), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6),
                   (3, 0, 4, 7)],
}

open("pipe.geo", "w").write(GEO)
subprocess.run([GMSH, "pipe.geo", "-3", "-format", "msh41", "-o", "pipe.msh"], check=True,
               stdout=subprocess.DEVNULL)
m = meshio.read("pipe.msh")
volumes = [(b.type, b.data) for b in m.cells if b.type in FACES]
uses = {}
for kind, data in volumes:
    for face in FACES[kind]:
        for corners in data[:, list(face)]:
            k = tuple(sorted(corners))
            uses[k] = uses.get(k, 0) + 1
surfaces = []
for kind in ("triangle", "quad"):
    faces = [b.data for b in m.cells if b.type == kind]
    if faces:
        faces = np.concatenate(faces)
        keep = np.array([uses.get(tuple(sorted(f)), 0) == 1 for f in faces])
        surfaces.append((kind, faces[keep]))
keep = surfaces + [(kind, np.concatenate([d for t, d in volumes if t == kind]))
                   for kind in ("tetra", "pyramid", "wedge", "hexahedron")
                   if any(t == kind for t, _ in volumes)]
used = np.unique(np.concatenate([c.ravel() for _, c in keep]))
new = -np.ones(len(m.points), dtype=np.int64)
new[used] = np.arange(len(used))
cells = [(t, new[c]) for t, c in keep]
meshio.write("pipe.mesh", meshio.Mesh(m.points[used], cells,
                                      point_data={"medit:ref": np.zeros(len(used), dtype=np.int32)},
                                      cell_data={"medit:ref": [np.full(len(c), 1, dtype=np.int32)
                                                               for _, c in cells]}))
print(", ".join("%s %d" % (t, len(c)) for t, c in cells))

import os
for f in ("pipe.geo", "pipe.msh"):
    os.remove(f)
