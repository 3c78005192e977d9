// The mesh slots as the library documents them, written out independently
// of the library's own slot table so that the two can be compared.
#pragma once

namespace qtest {

// Labels for what a slot's getter does when the user has set none. They carry no behaviour
// themselves; a test has to turn each label into a check.
enum class default_get { count, first_double, three_doubles, first_int, vector, extra, none };

// One row per slot, filled by position in the table below, so the order of these fields must not
// change without it.
struct expected_slot {
    const char* name;
    default_get get;
    // Follows from the element: 4 bytes per int and 8 per double. A triangle's vertices take 3 * 4
    // = 12, a hexahedron's 8 * 4 = 32, and a coordinate triple 3 * 8 = 24.
    int item_bytes;  // one item (one triple for vectors), 0 for counts and extra vertices
};

// Rows are grouped by element kind, each group starting with its count, and pyramids come before
// prisms. The fixed size of 51 makes an extra row a compile error, but a missing one would only
// leave a zeroed row with a null name at the end, so adding a slot means changing the size and the
// table together. Only edges, triangles and quadrangles have per-vertex vectors; the volume kinds
// have neither those nor a periodic id.
inline constexpr expected_slot kExpectedSlots[51] = {
    {"vertex_count", default_get::count, 0},
    {"vertex_coordinates", default_get::first_double, 24},
    {"vertex_normal_coordinates", default_get::three_doubles, 24},
    {"vertex_tag", default_get::first_int, 4},
    {"vertex_periodic_id", default_get::first_int, 4},
    {"vertex_required_property", default_get::first_int, 4},
    {"vertex_corner_property", default_get::first_int, 4},
    {"edge_count", default_get::count, 0},
    {"edge_vertices", default_get::first_int, 8},
    {"edge_tag", default_get::first_int, 4},
    {"edge_vertex_tangent_coordinates", default_get::vector, 24},
    {"edge_periodic_id", default_get::first_int, 4},
    {"edge_required_property", default_get::first_int, 4},
    {"edge_ridge_property", default_get::first_int, 4},
    {"edge_extra_vertices", default_get::extra, 0},
    {"triangle_count", default_get::count, 0},
    {"triangle_vertices", default_get::first_int, 12},
    {"triangle_tag", default_get::first_int, 4},
    {"triangle_vertex_normal_coordinates", default_get::vector, 24},
    {"triangle_periodic_id", default_get::first_int, 4},
    {"triangle_required_property", default_get::first_int, 4},
    {"triangle_extra_vertices", default_get::extra, 0},
    {"quadrangle_count", default_get::count, 0},
    {"quadrangle_vertices", default_get::first_int, 16},
    {"quadrangle_tag", default_get::first_int, 4},
    {"quadrangle_vertex_normal_coordinates", default_get::vector, 24},
    {"quadrangle_periodic_id", default_get::first_int, 4},
    {"quadrangle_required_property", default_get::first_int, 4},
    {"quadrangle_extra_vertices", default_get::extra, 0},
    {"tetrahedron_count", default_get::count, 0},
    {"tetrahedron_vertices", default_get::first_int, 16},
    {"tetrahedron_tag", default_get::first_int, 4},
    {"tetrahedron_required_property", default_get::first_int, 4},
    {"tetrahedron_extra_vertices", default_get::extra, 0},
    {"hexahedron_count", default_get::count, 0},
    {"hexahedron_vertices", default_get::first_int, 32},
    {"hexahedron_tag", default_get::first_int, 4},
    {"hexahedron_required_property", default_get::first_int, 4},
    {"hexahedron_extra_vertices", default_get::extra, 0},
    {"pyramid_count", default_get::count, 0},
    {"pyramid_vertices", default_get::first_int, 20},
    {"pyramid_tag", default_get::first_int, 4},
    {"pyramid_required_property", default_get::first_int, 4},
    {"pyramid_extra_vertices", default_get::extra, 0},
    {"prism_count", default_get::count, 0},
    {"prism_vertices", default_get::first_int, 24},
    {"prism_tag", default_get::first_int, 4},
    {"prism_required_property", default_get::first_int, 4},
    {"prism_extra_vertices", default_get::extra, 0},
    {"subdomain_count", default_get::count, 0},
    {"subdomain_description", default_get::none, 0},
};

}  // namespace qtest
