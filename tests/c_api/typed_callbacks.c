/* Strict C99 with -Werror: a caller's own typed callbacks, one slot of each
 * shape, install without a cast, and the values they serve come back
 * through the getters and through an in-memory copy of the mesh. */
#include <stdio.h>
#include <string.h>

#include "quorvane.h"

/* The caller's own data, handed to the callbacks as user_data. Getters copy out of it and setters
   write into it, so main can check a setter by reading the struct and a getter by comparing with
   the initial values. */
struct arrays {
    double xyz[3][3];
    int triangle[3];
    double normal[3];
    int extra[3];
    /* In the order subdomain() hands them out: tag, seed type, seed index, orientation. */
    int subdomain[4];
    int stored_tags[3];
};

/* The three count callbacks need no caller data, which is why main installs them with a NULL
   user_data. */
static int vertex_count(int* count, void* user_data) {
    (void)user_data;
    *count = 3;
    return 0;
}
static int triangle_count(int* count, void* user_data) {
    (void)user_data;
    *count = 1;
    return 0;
}
static int subdomain_count(int* count, void* user_data) {
    (void)user_data;
    *count = 1;
    return 0;
}
/* Indices are 1-based: index 2 reads xyz[1], the point (1, 0.5, -2) that check_mesh expects.
   Outside 1..3 it returns -1 and leaves xyz untouched. */
static int coordinates(int index, double* xyz, void* user_data) {
    const struct arrays* a = (const struct arrays*)user_data;
    if (index < 1 || index > 3) return -1;
    memcpy(xyz, a->xyz[index - 1], sizeof a->xyz[0]);
    return 0;
}
static int triangle_vertices(int index, int* vertices, void* user_data) {
    const struct arrays* a = (const struct arrays*)user_data;
    if (index != 1) return -1;
    memcpy(vertices, a->triangle, sizeof a->triangle);
    return 0;
}
/* Serves two slots of the same shape, vertex tag and required status; both write to stored_tags. */
static int store_tag(int index, const int* tag, void* user_data) {
    struct arrays* a = (struct arrays*)user_data;
    if (index < 1 || index > 3) return -1;
    a->stored_tags[index - 1] = *tag;
    return 0;
}
/* Accepts vertex 2 only and overwrites the same normal that triangle_normal serves, so main has to
   restore it before the mesh is read again. */
static int store_normal(int index, const double* normal, void* user_data) {
    struct arrays* a = (struct arrays*)user_data;
    if (index != 2) return -1;
    memcpy(a->normal, normal, sizeof a->normal);
    return 0;
}
static int triangle_normal(int index, int local_vertex, double normal[3], void* user_data) {
    const struct arrays* a = (const struct arrays*)user_data;
    if (index != 1 || local_vertex < 1 || local_vertex > 3) return -1;
    memcpy(normal, a->normal, sizeof a->normal);
    /* Makes the result depend on the corner: with z = 1.0 stored, corner 3 gives 4.0, the value
       check_mesh expects, so a local_vertex lost on the way would show. */
    normal[2] += local_vertex;
    return 0;
}
static int triangle_extra(int index, int* type_code, int* extra_vertices, void* user_data) {
    const struct arrays* a = (const struct arrays*)user_data;
    if (index != 1) return -1;
    *type_code = 2003;
    /* The type code is delivered even when the caller passes no array for the vertices. */
    if (extra_vertices) memcpy(extra_vertices, a->extra, sizeof a->extra);
    return 0;
}
static int subdomain(int index, int* tag, int* seed_type, int* seed_index, int* orientation,
                     void* user_data) {
    const struct arrays* a = (const struct arrays*)user_data;
    if (index != 1) return -1;
    *tag = a->subdomain[0];
    *seed_type = a->subdomain[1];
    *seed_index = a->subdomain[2];
    *orientation = a->subdomain[3];
    return 0;
}

/* Fails with the line number of the first check that does not hold. */
#define CHECK(condition)                                          \
    do {                                                          \
        if (!(condition)) {                                       \
            fprintf(stderr, "check failed at line %d\n", __LINE__); \
            return 1;                                             \
        }                                                         \
    } while (0)

/* Returns 0 when the values match the initial contents of struct arrays and 1 at the first
   mismatch. Running it on the source mesh and on the copy shows that both serve the same data. */
static int check_mesh(quorvane_mesh* mesh) {
    double xyz[3], normal[3];
    int vertices[3], code = 0, extra[3], sd[4];
    CHECK(quorvane_mesh_get_vertex_coordinates(mesh, 2, xyz) == 0);
    CHECK(xyz[0] == 1.0 && xyz[1] == 0.5 && xyz[2] == -2.0);
    CHECK(quorvane_mesh_get_triangle_vertices(mesh, 1, vertices) == 0);
    CHECK(vertices[0] == 3 && vertices[1] == 1 && vertices[2] == 2);
    CHECK(quorvane_mesh_get_triangle_vertex_normal_coordinates(mesh, 1, 3, normal) == 0);
    CHECK(normal[0] == 0.0 && normal[1] == 0.25 && normal[2] == 4.0);
    CHECK(quorvane_mesh_get_triangle_extra_vertices(mesh, 1, &code, extra) == 0);
    CHECK(code == 2003 && extra[0] == 7 && extra[1] == 8 && extra[2] == 9);
    CHECK(quorvane_mesh_get_subdomain_description(mesh, 1, &sd[0], &sd[1], &sd[2], &sd[3]) == 0);
    CHECK(sd[0] == 11 && sd[1] == 2000 && sd[2] == 1 && sd[3] == -1);
    return 0;
}

int main(void) {
    struct arrays a = {{{0, 0, 0}, {1.0, 0.5, -2.0}, {0, 1, 0}}, {3, 1, 2}, {0.0, 0.25, 1.0},
                       {7, 8, 9}, {11, 2000, 1, -1}, {0, 0, 0}};
    const int tag = 42;
    const double new_normal[3] = {1.0, 2.0, 3.0};
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh;
    quorvane_mesh* copy;
    CHECK(context != NULL);
    quorvane_context_set_message_callback(context, NULL, NULL);
    mesh = quorvane_mesh_new(context);
    CHECK(mesh != NULL);
    CHECK(quorvane_mesh_set_get_vertex_count(mesh, vertex_count, NULL) == 0);
    CHECK(quorvane_mesh_set_get_triangle_count(mesh, triangle_count, NULL) == 0);
    CHECK(quorvane_mesh_set_get_subdomain_count(mesh, subdomain_count, NULL) == 0);
    CHECK(quorvane_mesh_set_get_vertex_coordinates(mesh, coordinates, &a) == 0);
    CHECK(quorvane_mesh_set_get_triangle_vertices(mesh, triangle_vertices, &a) == 0);
    CHECK(quorvane_mesh_set_set_vertex_tag(mesh, store_tag, &a) == 0);
    CHECK(quorvane_mesh_set_set_vertex_required_status(mesh, store_tag, &a) == 0);
    CHECK(quorvane_mesh_set_set_vertex_normal_coordinates(mesh, store_normal, &a) == 0);
    CHECK(quorvane_mesh_set_get_triangle_vertex_normal_coordinates(mesh, triangle_normal, &a) == 0);
    CHECK(quorvane_mesh_set_get_triangle_extra_vertices(mesh, triangle_extra, &a) == 0);
    CHECK(quorvane_mesh_set_get_subdomain_description(mesh, subdomain, &a) == 0);

    CHECK(check_mesh(mesh) == 0);
    CHECK(quorvane_mesh_set_vertex_tag(mesh, 3, &tag) == 0);
    CHECK(a.stored_tags[2] == 42);
    CHECK(quorvane_mesh_set_vertex_normal_coordinates(mesh, 2, new_normal) == 0);
    CHECK(a.normal[0] == 1.0 && a.normal[1] == 2.0 && a.normal[2] == 3.0);
    /* store_normal has just replaced the normal by (1, 2, 3). Without the old values the copy
       would take those over and check_mesh would fail on it. */
    a.normal[0] = 0.0;
    a.normal[1] = 0.25;
    a.normal[2] = 1.0;

    /* The copy reads everything through the typed callbacks once. */
    copy = quorvane_mesh_new_in_memory_copy(mesh);
    CHECK(copy != NULL);
    /* With the arrays zeroed, a copy that still went back to the callbacks would read vertex 2 as
       (0, 0, 0) and fail, so passing shows that it holds its own values. */
    memset(&a, 0, sizeof a);
    CHECK(check_mesh(copy) == 0);

    quorvane_context_delete(context);
    puts("typed callbacks ok");
    return 0;
}
