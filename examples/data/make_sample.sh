#!/usr/bin/env bash
# Makes the example's sample mesh (run from this folder; sample.mesh is
# committed): two unit boxes sharing a face, meshed by gmsh 4.8 into
# positively oriented tetrahedra tagged 1 and 2 by box, with their boundary
# and interface triangles.
set -euo pipefail
cat > sample.geo <<'GEO'
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {1, 0, 0, 1, 1, 1};
BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }
Mesh.CharacteristicLengthMax = 0.5;
GEO
gmsh -3 sample.geo -format mesh -o sample.mesh >/dev/null
rm -f sample.geo
