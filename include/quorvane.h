/* quorvane: core library of a meshing toolkit.
 * Plain functions over opaque handles; every fallible operation returns a
 * quorvane_status, constructors return the new object or NULL, destructors
 * accept NULL. */
#ifndef QUORVANE_H
#define QUORVANE_H

#include "quorvane/types.h"
#include "quorvane/version.h"
#include "quorvane/context.h"
#include "quorvane/tag_system.h"
#include "quorvane/mesh.h"
#include "quorvane/mesh_periodicity.h"
#include "quorvane/mesh_copy.h"
#include "quorvane/mesh_geometry.h"
#include "quorvane/mesh_iterators.h"
#include "quorvane/mesh_operations.h"
#include "quorvane/cad.h"
#include "quorvane/cad_uv.h"
#include "quorvane/cad_periodicity.h"
#include "quorvane/cad_primitives.h"
#include "quorvane/discrete_cad.h"
#include "quorvane/gmf.h"
#include "quorvane/mesh_files.h"
#include "quorvane/mesh_statistics.h"
#include "quorvane/message_codes.h"
#include "quorvane/mesh_cracker.h"
#include "quorvane/highorder.h"
#include "quorvane/sizemap.h"
#include "quorvane/sizemap_creator.h"

#endif
