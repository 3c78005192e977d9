#!/usr/bin/env bash
# Makes the gmsh surface meshes of the topology checks (run from this folder;
# the .mesh files are committed): two unit boxes sharing a face, meshed on all
# eleven faces with the shared one, and a "book" of three rectangles sharing
# one side. Needs Debian's gmsh (4.8).
set -euo pipefail
cat > two_boxes.geo <<'GEO'
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {1, 0, 0, 1, 1, 1};
BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }
Mesh.CharacteristicLengthMax = 0.35;
GEO
cat > book.geo <<'GEO'
SetFactory("OpenCASCADE");
Rectangle(1) = {0, 0, 0, 1, 1};
Rectangle(2) = {0, 0, 0, 1, 1};
Rotate{{1, 0, 0}, {0, 0, 0}, 2 * Pi / 3}{ Surface{2}; }
Rectangle(3) = {0, 0, 0, 1, 1};
Rotate{{1, 0, 0}, {0, 0, 0}, 4 * Pi / 3}{ Surface{3}; }
BooleanFragments{ Surface{1}; Delete; }{ Surface{2, 3}; Delete; }
Mesh.CharacteristicLengthMax = 0.3;
GEO
gmsh -2 two_boxes.geo -format mesh -o two_boxes.mesh >/dev/null
gmsh -2 book.geo -format mesh -o book.mesh >/dev/null
# The book as quadrangles too.
gmsh -2 book.geo -setnumber Mesh.RecombineAll 1 -format mesh -o book_quads.mesh >/dev/null
rm -f two_boxes.geo book.geo
