// Edge topology of a mesh's surface: free and non-manifold edges with their
// components, surface components across shared edges, and the mesh edges on
// no surface element and on no tetrahedron.
#pragma once

#include "quorvane/mesh.h"

// Reports through the mesh's context as code-0 lines: the human form for a
// NULL prefix, the machine form ("VALID.<prefix>.<field>.count = N") otherwise.
// 0 when reported; -1 for a NULL mesh or one without a context; a failing
// getter's status; -5 when memory runs out or a size goes beyond what an int
// id addresses. On a failure no count line is sent.
quorvane_status mesh_statistics_topological(quorvane_mesh* mesh, const char* prefix);
