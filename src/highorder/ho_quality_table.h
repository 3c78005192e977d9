// Quality of every volume element of the conversion, counted in eleven
// classes per kind, and the quality table printed from those counts.
#pragma once

#include <cstdint>

#include "highorder/p1topk.h"

// The class of a quality: 0 for Q <= 0, Q > 1 or NaN, else j with
// (j - 1) / 10 < Q <= j / 10.
int32_t p1topk_quality_class(double q);
// Evaluates every tetrahedron, pyramid, prism and hexahedron into the quality
// arrays of the record's quality set and the per-worker class counts; kinds
// above 1000 elements run on the pool when threads > 1. 1 done, 0 when memory
// runs out or a launch fails.
int32_t p1topk_compute_quality(p1topk_context* context, hoelem_mesh* mesh);
// Loop procedure of the pool: elements begin..end of the current kind.
void p1topk_quality_worker(int begin, int end, int thread, void* context);
// Prints the table of the last computation on standard output.
void p1topk_print_quality_histogram(const p1topk_context* context, const hoelem_mesh* mesh);
