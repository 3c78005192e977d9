#!/usr/bin/python3
"""Writes tet_gamma.txt: 300 random positive tetrahedra (12 coordinates) and
VTK's aspect gamma of each, computed on double points. The shape factor of a
tetrahedron is the reciprocal of that gamma."""
import numpy as np
import vtk

rng = np.random.default_rng(16)
lines = []
while len(lines) < 300:
    p = rng.uniform(-2.0, 2.0, size=(4, 3))
    v = np.linalg.det(np.array([p[1] - p[0], p[2] - p[0], p[3] - p[0]]))
    if abs(v) < 1e-3:
        continue
    if v < 0:
        p[[2, 3]] = p[[3, 2]]
    tet = vtk.vtkTetra()
    for i in range(4):
        tet.GetPointIds().SetId(i, i)
    tet.GetPoints().SetDataTypeToDouble()
    for i in range(4):
        tet.GetPoints().SetPoint(i, *p[i])
    gamma = vtk.vtkMeshQuality.TetAspectGamma(tet)
    lines.append(" ".join("%.17g" % x for x in p.ravel()) + " %.17g" % gamma)
with open("tet_gamma.txt", "w") as f:
    f.write("\n".join(lines) + "\n")
