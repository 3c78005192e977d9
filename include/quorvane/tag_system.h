/* Tag systems with composite tags.
 *
 * A tag is a plain int. A base tag stands for itself; a composite tag stands
 * for a set of base tags, and the composite tag of several tags stands for the
 * union of their base tags. Tag 0 is a base tag of every tag system. Nothing is
 * ever removed. The tag system reports by status only. */
#ifndef QUORVANE_TAG_SYSTEM_H
#define QUORVANE_TAG_SYSTEM_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A tag system sized for about n tags, holding base tag 0; NULL when memory
 * runs out. */
QUORVANE_API quorvane_tag_system* quorvane_tag_system_new(int n);
/* NULL is ignored. */
QUORVANE_API void quorvane_tag_system_delete(quorvane_tag_system* tag_system);
/* An independent deep copy; NULL for NULL or when memory runs out. */
QUORVANE_API quorvane_tag_system* quorvane_tag_system_clone(quorvane_tag_system* tag_system);

/* 0 (also when the tag is already known, which then changes nothing); -5 when
 * memory runs out. */
QUORVANE_API quorvane_status quorvane_tag_system_add_base_tag(quorvane_tag_system* tag_system,
                                                              int tag);
/* 0 with a new base tag number in *tag; -5 when memory runs out. */
QUORVANE_API quorvane_status quorvane_tag_system_create_base_tag(quorvane_tag_system* tag_system,
                                                                 int* tag);
/* The tag standing for the union of the n tags, found or created. On entry
 * *composite is a proposed number for a new tag, or a value below 1. The tags
 * array is rearranged in place. 0 with the tag in *composite; 1 when a given
 * tag is unknown and -5 when memory runs out (*composite = 0 for both). */
QUORVANE_API quorvane_status quorvane_tag_system_get_composite_tag(
    quorvane_tag_system* tag_system, int* tags, int n, int* composite);
/* The base tags of a known tag into base_tags (a base tag lists itself), their
 * number into *count; 1 when the tag is unknown (*count = 0); -1 for NULL
 * arguments. */
QUORVANE_API quorvane_status quorvane_tag_system_get_composite_tag_definition(
    quorvane_tag_system* tag_system, int tag, int* count, int* base_tags);
/* Every composite tag, in the order the tags became known; *count = 0 and 0
 * for a NULL tag system; -1 when count or tags is NULL. */
QUORVANE_API quorvane_status quorvane_tag_system_get_composite_tag_list(
    quorvane_tag_system* tag_system, int* count, int* tags);
/* The number of known tags (0 for a NULL tag system). */
QUORVANE_API quorvane_status quorvane_tag_system_get_tag_count(quorvane_tag_system* tag_system,
                                                               int* count);
/* The i-th known tag, from 1 in the order the tags became known (the first is
 * tag 0); -1 when i is outside 1..count. */
QUORVANE_API quorvane_status quorvane_tag_system_get_tag_tag(quorvane_tag_system* tag_system,
                                                             int i, int* tag);
/* 0 when the tag is known, -1 otherwise. */
QUORVANE_API quorvane_status quorvane_tag_system_is_tag_present(quorvane_tag_system* tag_system,
                                                                int tag);
/* 0 when the tag is a base tag, -1 otherwise. */
QUORVANE_API quorvane_status quorvane_tag_system_is_base_tag_present(
    quorvane_tag_system* tag_system, int tag);
/* Bytes a caller must provide for a tag list or a definition. */
QUORVANE_API int quorvane_tag_system_get_buffer_size(quorvane_tag_system* tag_system);

#ifdef __cplusplus
}
#endif

#endif
