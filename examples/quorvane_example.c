/* Example: read a .mesh/.meshb file, print what it holds, its quality and
 * topological statistics, write it back.
 *
 *   quorvane_example input.mesh output.meshb
 *
 * The output encoding follows its extension: ".mesh" ASCII, ".meshb" binary.
 * Messages of the library (errors, warnings) arrive through the context's
 * message callback, which prints them. */
#include <stdio.h>
#include <stdlib.h>

#include "quorvane.h"

typedef quorvane_status (*count_getter)(quorvane_mesh*, int*);
typedef quorvane_status (*tag_getter)(quorvane_mesh*, int, int*);

struct kind {
    const char* name;
    count_getter count;
    tag_getter tag;
};

static int compare_ints(const void* a, const void* b) {
    const int x = *(const int*)a, y = *(const int*)b;
    return (x > y) - (x < y);
}

/* Prints "name: count" and, when there are any, the count per tag. */
static int print_kind(quorvane_mesh* mesh, const struct kind* k) {
    int n = 0, i, run;
    int* tags;
    if (k->count(mesh, &n) != 0 || n <= 0) return 0;
    printf("  %-12s %d\n", k->name, n);
    tags = (int*)malloc(sizeof(int) * (size_t)n);
    if (!tags) return -1;
    for (i = 0; i < n; ++i) {
        tags[i] = 0;
        k->tag(mesh, i + 1, &tags[i]);
    }
    qsort(tags, (size_t)n, sizeof(int), compare_ints);
    for (i = 0; i < n; i += run) {
        run = 1;
        while (i + run < n && tags[i + run] == tags[i]) ++run;
        printf("      tag %-8d %d\n", tags[i], run);
    }
    free(tags);
    return 0;
}

int main(int argc, char** argv) {
    static const struct kind kinds[] = {
        {"vertices", quorvane_mesh_get_vertex_count, quorvane_mesh_get_vertex_tag},
        {"edges", quorvane_mesh_get_edge_count, quorvane_mesh_get_edge_tag},
        {"triangles", quorvane_mesh_get_triangle_count, quorvane_mesh_get_triangle_tag},
        {"quadrangles", quorvane_mesh_get_quadrangle_count, quorvane_mesh_get_quadrangle_tag},
        {"tetrahedra", quorvane_mesh_get_tetrahedron_count, quorvane_mesh_get_tetrahedron_tag},
        {"hexahedra", quorvane_mesh_get_hexahedron_count, quorvane_mesh_get_hexahedron_tag},
        {"pyramids", quorvane_mesh_get_pyramid_count, quorvane_mesh_get_pyramid_tag},
        {"prisms", quorvane_mesh_get_prism_count, quorvane_mesh_get_prism_tag},
    };
    quorvane_context* context;
    quorvane_mesh* mesh;
    int dimension = 0, status = 0;
    size_t i;

    if (argc != 3) {
        fprintf(stderr, "usage: %s input.mesh|input.meshb output.mesh|output.meshb\n", argv[0]);
        return 2;
    }
    context = quorvane_context_new();
    if (!context) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    printf("%s %d.%d.%d\n", quorvane_core_get_version_string(), quorvane_core_get_version_major(),
           quorvane_core_get_version_minor(), quorvane_core_get_version_patch());

    mesh = quorvane_mesh_new_read_mesh(context, argv[1]);
    if (!mesh) {
        quorvane_context_delete(context);
        return 1; /* the reason was sent as a message */
    }
    quorvane_mesh_get_dimension(mesh, &dimension);
    printf("%s: %dD mesh\n", argv[1], dimension);
    for (i = 0; i < sizeof kinds / sizeof kinds[0]; ++i) {
        if (print_kind(mesh, &kinds[i]) != 0) status = 1;
    }

    /* The report lines arrive as code-0 messages; the default callback prints
     * them: the quality of every element kind present, then the topology. */
    if (quorvane_mesh_compute_statistics(mesh) != 0) status = 1;
    if (quorvane_mesh_compute_topological_statistics(mesh) != 0) status = 1;

    if (quorvane_mesh_write_mesh(mesh, argv[2]) != 0) {
        status = 1;
    } else {
        printf("written to %s\n", argv[2]);
    }
    quorvane_mesh_delete(mesh);
    quorvane_context_delete(context);
    return status;
}
