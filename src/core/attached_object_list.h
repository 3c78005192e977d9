// List of {object, destructor} records kept newest first by contexts, meshes,
// cads, sizemaps and element generation maps.
#pragma once

#include "quorvane/types.h"

struct attached_object {
    void* object;
    quorvane_context_object_delete_function_t delete_function;
};

struct attached_object_node {
    attached_object_node* next;      // next older node
    attached_object_node* previous;  // next newer node
    attached_object* record;
};

struct attached_object_list {
    attached_object_node* first;  // newest
    attached_object_node* last;   // oldest
    int count;
};

// NULL when memory runs out.
attached_object_list* attached_object_list_new();

// Front insertion; 0, or -5 with nothing added.
quorvane_status attached_object_list_attach(attached_object_list* list, void* object,
                                            quorvane_context_object_delete_function_t fn);

// Unlinks and releases the newest record of the object, without calling its
// destructor. Returns whether a record was found.
bool attached_object_list_remove(attached_object_list* list, void* object);

// Clears the destructor of the newest record of the object that still has
// one, so an object removed while its owner's list is being walked is not
// destroyed a second time by the walk. Returns whether a record was found.
bool attached_object_list_disarm(attached_object_list* list, void* object);

// Calls every destructor, newest first (the next node is read before each
// call), then releases nodes, records and the header. NULL is ignored.
void attached_object_list_destroy(attached_object_list* list);
