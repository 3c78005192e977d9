#!/usr/bin/env bash
# Makes the peer-tool fixtures of the STL and Nastran tests with gmsh (Debian
# package gmsh): a sphere surface as ASCII and binary STL, and a small box as
# tetrahedra and as triangles, each in free-field Nastran and in gmsh's .msh
# (version 2.2, which meshio reads) to compare the two readings.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/sphere.geo" <<'GEO'
SetFactory("OpenCASCADE");
Sphere(1) = {0.1, -0.2, 0.3, 1.0};
Mesh.MeshSizeMax = 0.35;
GEO
cat >"$tmp/box.geo" <<'GEO'
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 0.5, 0.25};
Mesh.MeshSizeMax = 0.3;
Physical Volume(7) = {1};
Physical Surface(3) = {1, 2, 3, 4, 5, 6};
GEO
gmsh -2 "$tmp/sphere.geo" -format stl -o sphere_ascii.stl >/dev/null
gmsh -2 "$tmp/sphere.geo" -format stl -bin -o sphere_binary.stl >/dev/null
for dim in 3 2; do
  name=$([ "$dim" = 3 ] && echo box_tetrahedra || echo box_triangles)
  gmsh -"$dim" "$tmp/box.geo" -format bdf -setnumber Mesh.BdfFieldFormat 0 \
    -setnumber Mesh.SaveElementTagType 2 -o "$name.bdf" >/dev/null
  gmsh -"$dim" "$tmp/box.geo" -format msh22 -o "$name.msh" >/dev/null
done
