/* gfheap.h - the core's only door to the heap.
 *
 * Every allocation of the core goes through gf_heap_alloc (zero-filled, like calloc) and every
 * release through gf_heap_free. A test can install a gate that sees each request and may refuse
 * it, to prove that a code path allocates nothing or to make an allocation fail. The memory itself
 * always comes from calloc and goes back to free, so installing or removing a gate while objects
 * are alive is safe. The gate is process-wide and meant for tests only. */
#ifndef GLIMMERFALL_GFHEAP_H
#define GLIMMERFALL_GFHEAP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called before each allocation with its size in bytes; returns 0 to make it fail. */
typedef int (*GFHeapGate)(void* context, size_t bytes);

/* Installs a gate (null removes it). */
void gf_heap_set_gate(GFHeapGate gate, void* context);

/* count * size zero-filled bytes, or null (also when the product overflows). */
void* gf_heap_alloc(size_t count, size_t size);
void gf_heap_free(void* block);

#ifdef __cplusplus
}
#endif

#endif /* GLIMMERFALL_GFHEAP_H */
