/* Codes of the messages the library sends to a context's message callback.
 * Negative codes are errors and belong to the status families of the file
 * routines (-1000s open and close, -2000s reading or storing part of a mesh,
 * -3000s memory); 0 is a plain report line; positive codes are warnings,
 * notes and progress. Several operations share a code: the text says which
 * part failed. */
#ifndef QUORVANE_MESSAGE_CODES_H
#define QUORVANE_MESSAGE_CODES_H

/* A plain report line. */
#define QUORVANE_MESSAGE_REPORT 0
/* Progress of a long operation (with elapsed and remaining time). */
#define QUORVANE_MESSAGE_PROGRESS 9011
/* Progress carrying the percent alone, without the time spent; so do the
 * codes equal to it modulo 1000000, of either sign. */
#define QUORVANE_MESSAGE_PROGRESS_PERCENT 9001
/* A mesh file without its End keyword, read all the same. */
#define QUORVANE_MESSAGE_MISSING_END 2101
/* An edge of a .faces file given several different tags; one of them is
 * kept, the reading goes on. The edge's two vertices are the integer data. */
#define QUORVANE_MESSAGE_EDGE_MULTIPLE_TAGS 2341

/* A file could not be opened. */
#define QUORVANE_MESSAGE_OPEN_FAILED (-1000)
/* A .points file could not be opened. */
#define QUORVANE_MESSAGE_POINTS_OPEN_FAILED (-1010)
/* A .faces file could not be opened. */
#define QUORVANE_MESSAGE_FACES_OPEN_FAILED (-1020)
/* Reading or writing the mesh as a whole: the file's content, a getter of the
 * mesh's counts or dimension, the writer's callback. */
#define QUORVANE_MESSAGE_MESH_ACCESS (-2001)
/* Setting up the mesh read: its dimension or its tag system. */
#define QUORVANE_MESSAGE_MESH_SETUP (-2002)
/* A vertex coordinate that is not a number. */
#define QUORVANE_MESSAGE_VERTEX_NAN (-2010)
/* Reading the vertices or their required flags from the file; getting the
 * coordinates of the vertices to write them. */
#define QUORVANE_MESSAGE_VERTEX_READ (-2011)
/* Storing vertices or their required flags in the mesh; writing a vertex
 * card of a Nastran file. */
#define QUORVANE_MESSAGE_VERTEX_STORE (-2012)
/* Triangles and quadrangles: storing, getting or counting them. */
#define QUORVANE_MESSAGE_FACE_STORE (-2020)
/* Triangles and quadrangles: reading them from the file; getting or writing
 * them for a Nastran file. */
#define QUORVANE_MESSAGE_FACE_READ (-2021)
/* A .faces file whose face lines differ in number from the count it
 * announces. */
#define QUORVANE_MESSAGE_FACE_COUNT_MISMATCH (-2022)
/* Storing the corner flags of vertices. */
#define QUORVANE_MESSAGE_CORNER_STORE (-2030)
/* Reading the corners from the file. */
#define QUORVANE_MESSAGE_CORNER_READ (-2031)
/* Edges: storing, getting or counting them, reading the ridges. */
#define QUORVANE_MESSAGE_EDGE_STORE (-2040)
/* Storing the ridge flags of edges; reading an incomplete edge line of a
 * .faces file; getting or writing the edges for a Nastran file. */
#define QUORVANE_MESSAGE_RIDGE_STORE (-2041)
/* Reading the edges from the file. */
#define QUORVANE_MESSAGE_EDGE_READ (-2042)
/* Subdomains and tag systems: storing or getting them. */
#define QUORVANE_MESSAGE_SUBDOMAIN_STORE (-2050)
/* Subdomains and composite tags: reading them from the file. */
#define QUORVANE_MESSAGE_SUBDOMAIN_READ (-2051)
/* Storing the normals at vertices. */
#define QUORVANE_MESSAGE_VERTEX_NORMAL_STORE (-2060)
/* Reading normals or tangents from the file. */
#define QUORVANE_MESSAGE_NORMAL_READ (-2061)
/* Storing the normals at triangle vertices. */
#define QUORVANE_MESSAGE_TRIANGLE_NORMAL_STORE (-2062)
/* Storing the normals at quadrangle vertices. */
#define QUORVANE_MESSAGE_QUADRANGLE_NORMAL_STORE (-2063)
/* Reading or storing the tangents at edge vertices. */
#define QUORVANE_MESSAGE_TANGENT_STORE (-2064)
/* Tetrahedra, hexahedra, pyramids and prisms: storing or getting them. */
#define QUORVANE_MESSAGE_VOLUME_STORE (-2090)
/* Tetrahedra, hexahedra, pyramids and prisms: reading them from the file;
 * getting or writing them for a Nastran file. */
#define QUORVANE_MESSAGE_VOLUME_READ (-2091)
/* A .points file with fewer vertex lines than the count it announces. */
#define QUORVANE_MESSAGE_VERTEX_LINES_MISSING (-2210)
/* Out of memory. */
#define QUORVANE_MESSAGE_NO_MEMORY (-3000)
/* Out of memory for the vertices. */
#define QUORVANE_MESSAGE_VERTEX_NO_MEMORY (-3010)
/* Out of memory for the edges of a .faces file: their map, an insertion or
 * the walk over them. */
#define QUORVANE_MESSAGE_EDGE_NO_MEMORY (-3040)
/* Out of memory for the normals (at vertices) or their table. */
#define QUORVANE_MESSAGE_NORMAL_NO_MEMORY (-3060)
/* Out of memory for the normals at triangle vertices. */
#define QUORVANE_MESSAGE_TRIANGLE_NORMAL_NO_MEMORY (-3061)
/* Out of memory for the normals at quadrangle vertices. */
#define QUORVANE_MESSAGE_QUADRANGLE_NORMAL_NO_MEMORY (-3062)
/* Out of memory for the tangents. */
#define QUORVANE_MESSAGE_TANGENT_NO_MEMORY (-3063)

#endif
