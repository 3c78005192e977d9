// The keyword table: name, line-count flag and line format of every keyword
// code. Codes 1 to 80 follow the published keyword numbering; 86, 87 and 155
// to 157 are this library's own; every other row is reserved.
#include "files/gmf/gmf.h"

namespace {

// Filler for codes with no keyword, such as 0, 2, 81 to 85 and 88 to 154. These rows all share one
// name, so a name lookup for "Reserved" cannot identify a code. End (54) has the same zero flag
// and empty format, so only its name sets it apart from a filler row.
constexpr gmf_keyword_entry reserved = {"Reserved", 0, ""};

// Pairs an entry with its code, so the list below can skip codes and does not depend on position.
struct keyword_row {
    int code;
    gmf_keyword_entry entry;
};

// Order does not matter to the result, but each code should appear once: build_table assigns in
// list order, so a repeated code would silently keep the later entry.
constexpr keyword_row known_keywords[] = {
    {1, {"MeshVersionFormatted", 0, "i"}},
    {3, {"Dimension", 0, "i"}},
    {4, {"Vertices", 1, "dri"}},
    {5, {"Edges", 1, "iii"}},
    {6, {"Triangles", 1, "iiii"}},
    {7, {"Quadrilaterals", 1, "iiiii"}},
    {8, {"Tetrahedra", 1, "iiiii"}},
    {9, {"Prisms", 1, "iiiiiii"}},
    {10, {"Hexahedra", 1, "iiiiiiiii"}},
    {11, {"IterationsAll", 0, "i"}},
    {12, {"TimesAll", 0, "r"}},
    {13, {"Corners", 1, "i"}},
    {14, {"Ridges", 1, "i"}},
    {15, {"RequiredVertices", 1, "i"}},
    {16, {"RequiredEdges", 1, "i"}},
    {17, {"RequiredTriangles", 1, "i"}},
    {18, {"RequiredQuadrilaterals", 1, "i"}},
    {19, {"TangentAtEdgeVertices", 1, "iii"}},
    {20, {"NormalAtVertices", 1, "ii"}},
    {21, {"NormalAtTriangleVertices", 1, "iii"}},
    {22, {"NormalAtQuadrilateralVertices", 1, "iiii"}},
    {23, {"AngleOfCornerBound", 0, "r"}},
    {24, {"TrianglesP2", 1, "iiiiiii"}},
    {25, {"EdgesP2", 1, "iiii"}},
    {26, {"SolAtPyramids", 1, "sr"}},
    {27, {"QuadrilateralsQ2", 1, "iiiiiiiiii"}},
    {28, {"ISolAtPyramids", 1, "iiiii"}},
    {29, {"SubDomainFromGeom", 1, "iiii"}},
    {30, {"TetrahedraP2", 1, "iiiiiiiiiii"}},
    {31, {"Fault_NearTri", 1, "i"}},
    {32, {"Fault_Inter", 1, "i"}},
    {33, {"HexahedraQ2", 1, "iiiiiiiiiiiiiiiiiiiiiiiiiiii"}},
    {34, {"ExtraVerticesAtEdges", 1, "in"}},
    {35, {"ExtraVerticesAtTriangles", 1, "in"}},
    {36, {"ExtraVerticesAtQuadrilaterals", 1, "in"}},
    {37, {"ExtraVerticesAtTetrahedra", 1, "in"}},
    {38, {"ExtraVerticesAtPrisms", 1, "in"}},
    {39, {"ExtraVerticesAtHexahedra", 1, "in"}},
    {40, {"VerticesOnGeometricVertices", 1, "iir"}},
    {41, {"VerticesOnGeometricEdges", 1, "iirr"}},
    {42, {"VerticesOnGeometricTriangles", 1, "iirrr"}},
    {43, {"VerticesOnGeometricQuadrilaterals", 1, "iirrr"}},
    {44, {"EdgesOnGeometricEdges", 1, "iir"}},
    {45, {"Fault_FreeEdge", 1, "i"}},
    {46, {"Polyhedra", 1, "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"}},
    {47, {"Polygons", 0, "iiiiiiiii"}},
    {48, {"Fault_Overlap", 1, "i"}},
    {49, {"Pyramids", 1, "iiiiii"}},
    {50, {"BoundingBox", 0, "drdr"}},
    {51, {"Body", 1, "drdrdrdr"}},
    {52, {"PrivateTable", 1, "i"}},
    {53, {"Fault_BadShape", 1, "i"}},
    {54, {"End", 0, ""}},
    {55, {"TrianglesOnGeometricTriangles", 1, "iir"}},
    {56, {"TrianglesOnGeometricQuadrilaterals", 1, "iir"}},
    {57, {"QuadrilateralsOnGeometricTriangles", 1, "iir"}},
    {58, {"QuadrilateralsOnGeometricQuadrilaterals", 1, "iir"}},
    {59, {"Tangents", 1, "dr"}},
    {60, {"Normals", 1, "dr"}},
    {61, {"TangentAtVertices", 1, "ii"}},
    {62, {"SolAtVertices", 1, "sr"}},
    {63, {"SolAtEdges", 1, "sr"}},
    {64, {"SolAtTriangles", 1, "sr"}},
    {65, {"SolAtQuadrilaterals", 1, "sr"}},
    {66, {"SolAtTetrahedra", 1, "sr"}},
    {67, {"SolAtPrisms", 1, "sr"}},
    {68, {"SolAtHexahedra", 1, "sr"}},
    {69, {"DSolAtVertices", 1, "sr"}},
    {70, {"ISolAtVertices", 1, "i"}},
    {71, {"ISolAtEdges", 1, "ii"}},
    {72, {"ISolAtTriangles", 1, "iii"}},
    {73, {"ISolAtQuadrilaterals", 1, "iiii"}},
    {74, {"ISolAtTetrahedra", 1, "iiii"}},
    {75, {"ISolAtPrisms", 1, "iiiiii"}},
    {76, {"ISolAtHexahedra", 1, "iiiiiiii"}},
    {77, {"Iterations", 0, "i"}},
    {78, {"Time", 0, "r"}},
    {79, {"Fault_SmallTri", 1, "i"}},
    {80, {"CoarseHexahedra", 1, "i"}},
    {86, {"PrismsP2", 1, "iiiiiiiiiiiiiiiiiii"}},
    {87, {"PyramidsP2", 1, "iiiiiiiiiiiiiii"}},
    {155, {"Composite_Tags", 1, "in"}},
    {156, {"Fault_MultipleEdge", 1, "i"}},
    {157, {"ExtraVerticesAtPyramids", 1, "in"}},
};

// Wraps the array in a struct because a function cannot return a plain array by value.
struct keyword_table {
    gmf_keyword_entry rows[gmf_keyword_codes];
};

// Expands the sparse list into a dense table indexed directly by code. For example, 86 gets
// PrismsP2 while 85 keeps the filler.
constexpr keyword_table build_table() {
    keyword_table t{};
    // Must run before the overlay; done afterwards, it would wipe out every known keyword.
    for (auto& row : t.rows) row = reserved;
    // The code is used as an index without a range check. Because the table is evaluated at
    // compile time, a negative code or one at or past gmf_keyword_codes stops the build instead of
    // writing out of bounds.
    for (const keyword_row& k : known_keywords) t.rows[k.code] = k.entry;
    return t;
}

// constexpr forces build_table to run during compilation.
constexpr keyword_table table = build_table();

// Codes 0 and 2 are gaps in the list, so they must still hold the filler.
static_assert(table.rows[0].has_line_count == 0 && table.rows[2].format[0] == '\0');
// 157 is the highest listed code. The filler has flag 0, so a 1 here proves the overlay reached
// it, and the index itself requires at least 158 rows.
static_assert(table.rows[157].has_line_count == 1);

}  // namespace

// These macros expand to comma-separated initialisers copied from the built table, and are
// undefined again after use.
#define ROW(c) table.rows[c]
// Arguments are pasted in unparenthesised, which works because only additions are involved: ROW8(0
// + 8) ends with index 0 + 8 + 7, which is 15.
#define ROW8(c) ROW(c), ROW(c + 1), ROW(c + 2), ROW(c + 3), ROW(c + 4), ROW(c + 5), ROW(c + 6), ROW(c + 7)
// The four uses below cover codes 0 to 127, three ROW8 blocks reach 151, and six single rows
// finish at 157, 158 in total. Raising gmf_keyword_codes means extending that list too, since rows
// without an initialiser would be zeroed rather than filled with the reserved entry.
#define ROW32(c) ROW8(c), ROW8(c + 8), ROW8(c + 16), ROW8(c + 24)

// Spelled out row by row so the table is constant-initialised data.
const gmf_keyword_entry gmf_keyword_table[gmf_keyword_codes] = {
    ROW32(0), ROW32(32), ROW32(64), ROW32(96), ROW8(128), ROW8(136), ROW8(144),
    ROW(152), ROW(153), ROW(154), ROW(155), ROW(156), ROW(157),
};

#undef ROW32
#undef ROW8
#undef ROW
