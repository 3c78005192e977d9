"""Counts the connected regions of a legacy VTK unstructured grid with VTK's
own connectivity filter, and sums the absolute tetrahedron volumes; prints
"regions <n> cells <n> volume <v>"."""
import sys

import vtk

reader = vtk.vtkUnstructuredGridReader()
reader.SetFileName(sys.argv[1])
reader.Update()
grid = reader.GetOutput()
connectivity = vtk.vtkConnectivityFilter()
connectivity.SetInputData(grid)
connectivity.SetExtractionModeToAllRegions()
connectivity.Update()
volume = 0.0
for i in range(grid.GetNumberOfCells()):
    cell = grid.GetCell(i)
    if cell.GetCellType() == vtk.VTK_TETRA:
        p = [grid.GetPoint(cell.GetPointId(k)) for k in range(4)]
        volume += abs(vtk.vtkTetra.ComputeVolume(*p))
print("regions %d cells %d volume %.12f" % (connectivity.GetNumberOfExtractedRegions(),
                                            grid.GetNumberOfCells(), volume))
