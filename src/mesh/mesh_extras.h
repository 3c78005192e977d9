// The data a mesh keeps besides its callback slots: tag system, required
// discretizations, face periodicity records and signature.
#pragma once

struct quorvane_mesh;

// Releases the tag system, the required discretization table with every
// record's arrays, the face periodicity records (lists and owned
// transformations) and the signature, leaving the fields empty. Called by
// mesh_destroy after the attached objects are gone.
void mesh_release_extras(quorvane_mesh* mesh);
