/*
 * Keeps object and destructor pairs in a doubly linked list. Attaching puts a pair at the front,
 * so a walk from the front meets the latest one first, both when a pair is looked up and when
 * destruction calls the destructors. An object attached twice has two separate pairs. Disarming
 * spends a pair without unlinking it, so destructors running during destruction can take other
 * objects out of the walk.
 */
#include "core/attached_object_list.h"

#include "quorvane_stubs.h"

attached_object_list* attached_object_list_new() {
    return static_cast<attached_object_list*>(quorvane_calloc(1, sizeof(attached_object_list)));
}

quorvane_status attached_object_list_attach(attached_object_list* list, void* object,
                                            quorvane_context_object_delete_function_t fn) {
    if (!list) return QUORVANE_STATUS_ERROR;
    auto* record = static_cast<attached_object*>(quorvane_calloc(1, sizeof(attached_object)));
    if (!record) return QUORVANE_STATUS_NO_MEMORY;
    auto* node = static_cast<attached_object_node*>(quorvane_calloc(1, sizeof(attached_object_node)));
    if (!node) {
        quorvane_free(record);
        return QUORVANE_STATUS_NO_MEMORY;
    }
    record->object = object;
    record->delete_function = fn;
    node->record = record;
    node->next = list->first;
    node->previous = nullptr;
    if (list->first) list->first->previous = node;
    else list->last = node;
    list->first = node;
    list->count++;
    return 0;
}

static attached_object_node* find_newest(attached_object_list* list, void* object) {
    for (attached_object_node* n = list->first; n; n = n->next)
        if (n->record->object == object) return n;
    return nullptr;
}

bool attached_object_list_remove(attached_object_list* list, void* object) {
    if (!list) return false;
    attached_object_node* node = find_newest(list, object);
    if (!node) return false;
    // A missing neighbour means the node was at that end, so the list's own end pointer moves
    // instead; removing the sole node leaves both NULL.
    if (node->next) node->next->previous = node->previous;
    else list->last = node->previous;
    if (node->previous) node->previous->next = node->next;
    else list->first = node->next;
    quorvane_free(node->record);
    quorvane_free(node);
    list->count--;
    return true;
}

bool attached_object_list_disarm(attached_object_list* list, void* object) {
    if (!list) return false;
    for (attached_object_node* n = list->first; n; n = n->next) {
        // Records already spent are passed over, so with an object attached twice a second call
        // reaches the older record.
        if (n->record->object == object && n->record->delete_function) {
            n->record->delete_function = nullptr;
            return true;
        }
    }
    return false;
}

void attached_object_list_destroy(attached_object_list* list) {
    if (!list) return;
    for (attached_object_node* n = list->first; n;) {
        attached_object_node* next = n->next;
        // Disarm before the call: a destructor that deletes other objects
        // through their public delete must find this record already spent.
        quorvane_context_object_delete_function_t fn = n->record->delete_function;
        n->record->delete_function = nullptr;
        if (fn) fn(n->record->object);
        n = next;
    }
    // Nodes are freed only after the last destructor has returned, because a destructor may call
    // attached_object_list_disarm, which walks from the front over nodes already visited.
    for (attached_object_node* n = list->first; n;) {
        attached_object_node* next = n->next;
        quorvane_free(n->record);
        quorvane_free(n);
        n = next;
    }
    quorvane_free(list);
}
