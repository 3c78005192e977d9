// Boundary-layer curving of the conversion: the curvature displacement of
// each wall mid-node carried up through the stack of thin layer elements
// above it, then the elements this makes invalid relaxed back toward their
// straight shape step by step, and a serial final step giving straight
// nodes back to those still invalid.
#pragma once

#include <cstdint>

#include "highorder/p1topk.h"

// Targets of the mid-nodes stacked above curved wall nodes, moved by the
// wall node's displacement length along the local layer direction; boundary
// nodes keep theirs. 1 done, 0 when memory runs out.
int32_t p1topk_bl_place_midnodes(p1topk_context* context, hoelem_mesh* mesh, double* targets);
// Every node to its target, then the relaxation steps and the final step.
// 1 done, 0 when memory runs out or a launch fails.
int32_t p1topk_bl_relax(p1topk_context* context, hoelem_mesh* mesh);
// Loop procedure of the pool: the elements begin..end of the current kind
// that have a node moved in the current step.
void p1topk_bl_quality_worker(int begin, int end, int thread, void* context);
