#!/usr/bin/env bash
# Regenerates the gmsh meshes of the mesh-operation checks (ASCII .msh 2.2).
# gmsh comes from the Debian package installed by scripts/setup.
set -euo pipefail
cd "$(dirname "$0")"
for g in box two_boxes; do
  gmsh -3 -format msh22 -nt 1 "$g.geo" -o "$g.msh" >/dev/null
done
