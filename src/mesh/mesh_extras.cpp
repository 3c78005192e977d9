/*
 * Frees the side data a mesh owns and resets its fields, leaving the mesh record itself to the
 * caller.
 */
#include "mesh/mesh_extras.h"

#include "core/geometry/periodicity.h"
#include "mesh/mesh_internal.h"
#include "quorvane/tag_system.h"
#include "quorvane_stubs.h"

void mesh_release_extras(quorvane_mesh* mesh) {
    if (!mesh) return;
    quorvane_tag_system_delete(mesh->tag_system);
    mesh->tag_system = nullptr;

    if (mesh_required_discretization_table* table = mesh->required_discretizations) {
        // Each record's arrays are reachable only through the table, so they go first; with count
        // 2 and capacity 11, two pairs are freed.
        for (int32_t i = 0; i < table->count; ++i) {
            quorvane_free(table->records[i].ids);
            quorvane_free(table->records[i].xyz);
        }
        quorvane_free(table->records);
        quorvane_free(table);
        mesh->required_discretizations = nullptr;
    }

    periodicity_record_array_release(&mesh->face_periodicity);

    quorvane_free(mesh->signature);
    mesh->signature = nullptr;
    mesh->signature_length = 0;
}
