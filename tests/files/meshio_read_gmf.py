"""Prints what meshio reads from a mesh file (.mesh/.meshb, .msh, .stl,
.bdf), in a plain text form the file tests compare with what they wrote.

Output: "points N" then N lines of coordinates, then for each cell block
"cells TYPE N" and N lines of 0-based vertex indices, then "refs TYPE ..."
lines with the block's medit references and "physical TYPE ..." lines with
its gmsh physical tags. Exit code 77: meshio is missing.
"""
import sys

try:
    import meshio
except ImportError:
    sys.exit(77)

mesh = meshio.read(sys.argv[1])
print("points", len(mesh.points))
for p in mesh.points:
    print(" ".join(repr(float(x)) for x in p))
for block in mesh.cells:
    print("cells", block.type, len(block.data))
    for row in block.data:
        print(" ".join(str(int(v)) for v in row))
refs = mesh.cell_data.get("medit:ref", [])
for block, values in zip(mesh.cells, refs):
    print("refs", block.type, " ".join(str(int(v)) for v in values))
physical = mesh.cell_data.get("gmsh:physical", [])
for block, values in zip(mesh.cells, physical):
    print("physical", block.type, " ".join(str(int(v)) for v in values))
