#!/usr/bin/env python3
# Reads a legacy VTK file with VTK's own reader and prints, per cell, its
# type and the volume vtkCellSizeFilter gives it. Exit 77 without VTK.
import sys

try:
    import vtk
    from vtk.util.numpy_support import vtk_to_numpy
except ImportError:
    sys.exit(77)

reader = vtk.vtkUnstructuredGridReader()
reader.SetFileName(sys.argv[1])
reader.Update()
grid = reader.GetOutput()
sizes = vtk.vtkCellSizeFilter()
sizes.SetInputData(grid)
sizes.ComputeVolumeOn()
sizes.Update()
volumes = vtk_to_numpy(sizes.GetOutput().GetCellData().GetArray("Volume"))
print("points", grid.GetNumberOfPoints())
for i in range(grid.GetNumberOfCells()):
    print(grid.GetCellType(i), repr(float(volumes[i])))
