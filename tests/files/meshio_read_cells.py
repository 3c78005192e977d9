#!/usr/bin/env python3
# Prints what meshio reads from a mesh file: the points, then for each
# triangle and tetrahedron block its cells as 1-based vertex numbers with
# their gmsh physical tag (0 when absent). Exit 77 without meshio.
import sys

try:
    import meshio
except ImportError:
    sys.exit(77)

mesh = meshio.read(sys.argv[1])
print("points", len(mesh.points))
for p in mesh.points:
    print(" ".join(repr(float(c)) for c in p))
tags = mesh.cell_data.get("gmsh:physical")
for b, block in enumerate(mesh.cells):
    if block.type not in ("triangle", "tetra"):
        continue
    print(block.type, len(block.data))
    for i, cell in enumerate(block.data):
        tag = int(tags[b][i]) if tags is not None else 0
        print(" ".join(str(int(v) + 1) for v in cell), tag)
