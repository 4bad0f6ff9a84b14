/* gfheap.c - see gfheap.h. */
#include "gfheap.h"

#include <stdint.h>
#include <stdlib.h>

static GFHeapGate g_gate = NULL;
static void* g_gateContext = NULL;

void gf_heap_set_gate(GFHeapGate gate, void* context)
{
    g_gate = gate;
    g_gateContext = context;
}

void* gf_heap_alloc(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return NULL;
    if (g_gate && !g_gate(g_gateContext, count * size))
        return NULL;
    return calloc(count, size);
}

void gf_heap_free(void* block)
{
    free(block);
}
