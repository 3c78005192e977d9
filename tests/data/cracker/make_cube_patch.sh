#!/usr/bin/env bash
# Remakes cube_patch.mesh (a unit cube with an embedded square patch, tag 1)
# and cube_patch_gmsh_cracked.mesh (the same mesh after gmsh's Plugin(Crack)
# on the patch) with gmsh (Debian package gmsh, 4.8).
set -euo pipefail
cd "$(dirname "$0")"
gmsh -nopopup -0 cube_patch.geo >/dev/null
rm -f cube_patch.geo_unrolled
