#!/usr/bin/env bash
# Makes the meshes of the statistics checks and their expected reports (run
# from this folder; everything it writes is committed): a gmsh tetrahedral
# mesh of a sphere cut by a box, with its boundary triangles, and a small
# hand-made mesh of every element kind (and, from it, the full-report mesh
# with its transcripts), the older report's triangles. The expected reports come from
# statistics_oracle.py (numpy, VTK). Needs Debian's gmsh (4.8), numpy, vtk9.
set -euo pipefail
cat > sphere_box.geo <<'GEO'
SetFactory("OpenCASCADE");
Sphere(1) = {0, 0, 0, 1};
Box(2) = {-0.2, -0.3, -1.5, 2, 2, 3};
BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }
Mesh.CharacteristicLengthMax = 0.3;
Mesh.Algorithm3D = 1;
GEO
gmsh -3 sphere_box.geo -format mesh -o sphere_box.mesh >/dev/null
rm -f sphere_box.geo
/usr/bin/python3 make_every_kind.py
/usr/bin/python3 statistics_oracle.py sphere_box.mesh > sphere_box.expected
/usr/bin/python3 statistics_oracle.py every_kind.mesh > every_kind.expected
/usr/bin/python3 make_full_report.py
/usr/bin/python3 make_ratio_triangles.py
