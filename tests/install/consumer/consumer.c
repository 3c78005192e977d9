/* A C program of a library user: builds a one-triangle mesh, writes it as a
 * .mesh file, reads it back and checks what came back. Built against an
 * installed or an added quorvane by the install test. */
#include <stdio.h>
#include <string.h>

#include <quorvane.h>

#if QUORVANE_VERSION_MAJOR != 2
#error "a version 2 header was expected"
#endif

int main(int argc, char** argv) {
    static const double xyz[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int triangle[3] = {1, 2, 3};
    const int tag = 7;
    int i, count = 0, back[3] = {0, 0, 0}, back_tag = 0;
    double p[3];
    quorvane_context* context;
    quorvane_mesh* mesh;
    quorvane_mesh* read;
    if (argc != 2) {
        fprintf(stderr, "usage: consumer FILE.mesh\n");
        return 2;
    }
    if (quorvane_core_get_version_major() != QUORVANE_VERSION_MAJOR ||
        strcmp(quorvane_core_get_version_string(), QUORVANE_VERSION_TEXT) != 0) {
        fprintf(stderr, "header and library versions differ\n");
        return 1;
    }
    context = quorvane_context_new();
    quorvane_context_set_message_callback(context, NULL, NULL);
    mesh = quorvane_mesh_new_in_memory(context);
    quorvane_mesh_set_vertex_count(mesh, 3);
    for (i = 0; i < 3; ++i) quorvane_mesh_set_vertex_coordinates(mesh, i + 1, xyz[i]);
    quorvane_mesh_set_triangle_count(mesh, 1);
    quorvane_mesh_set_triangle_vertices(mesh, 1, triangle);
    quorvane_mesh_set_triangle_tag(mesh, 1, &tag);
    if (quorvane_mesh_write_mesh(mesh, argv[1]) != 0) return 3;
    read = quorvane_mesh_new_read_mesh(context, argv[1]);
    if (!read) return 4;
    if (quorvane_mesh_get_triangle_count(read, &count) != 0 || count != 1) return 5;
    quorvane_mesh_get_triangle_vertices(read, 1, back);
    quorvane_mesh_get_triangle_tag(read, 1, &back_tag);
    quorvane_mesh_get_vertex_coordinates(read, 2, p);
    if (back[0] != 1 || back[1] != 2 || back[2] != 3 || back_tag != 7 || p[0] != 1.0) return 6;
    quorvane_context_delete(context);
    printf("consumer ok: %s\n", quorvane_core_get_version_string());
    return 0;
}
