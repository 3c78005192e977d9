// Layout of the discrete cad and its discretizations.
#pragma once

#include <cstdint>

#include "core/containers/hash_containers.h"
#include "quorvane/discrete_cad.h"

struct quorvane_dcad_edge_discretization {
    int32_t n;
    double* t;    // n
    double* uv;   // 2n
    double* xyz;  // 3n
    int32_t* tags;  // n
    uint32_t property;
};

struct quorvane_dcad_wire_discretization {
    int32_t n;
    double* t;      // n
    double* xyz;    // 3n
    int32_t* tags;  // n
    uint32_t property;
};

struct quorvane_dcad {
    quorvane_context* context;
    quorvane_cad* cad;    // not owned, no reference
    hash_map* edge_map;   // edge -> quorvane_dcad_edge_discretization*
    hash_map* wire_map;   // wire -> quorvane_dcad_wire_discretization*
};
