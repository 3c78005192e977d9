#!/usr/bin/python3
"""Random curved ten-node tetrahedra (VTK's node order, the library's too)
with their volumes from VTK's vtkCellSizeFilter on double points: writes
tet10_volume_vtk.txt. Rerun: /usr/bin/python3 tet10_volume_vtk.py"""
import numpy as np
import vtk
from vtk.util.numpy_support import vtk_to_numpy

EDGES = [(0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3)]
rng = np.random.default_rng(24)
points = vtk.vtkPoints()
points.SetDataTypeToDouble()
grid = vtk.vtkUnstructuredGrid()
grid.SetPoints(points)
elements = []
for e in range(50):
    corners = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], float)
    corners = corners @ (np.eye(3) + rng.uniform(-0.3, 0.3, (3, 3))).T * rng.uniform(0.5, 3)
    nodes = list(corners) + [(corners[a] + corners[b]) / 2 + rng.uniform(-0.15, 0.15, 3)
                             for a, b in EDGES]
    ids = vtk.vtkIdList()
    for p in nodes:
        ids.InsertNextId(points.InsertNextPoint(*p))
    grid.InsertNextCell(vtk.VTK_QUADRATIC_TETRA, ids)
    elements.append(nodes)
size = vtk.vtkCellSizeFilter()
size.SetInputData(grid)
size.Update()
volumes = vtk_to_numpy(size.GetOutput().GetCellData().GetArray("Volume"))
with open("tet10_volume_vtk.txt", "w") as f:
    f.write(f"{len(elements)}\n")
    for nodes, volume in zip(elements, volumes):
        for p in nodes:
            f.write("%.17g %.17g %.17g\n" % tuple(p))
        f.write("%.17g\n" % volume)
