// glyph_instances.h - the glyph instance buffer: how many records it holds, and the core's record
// (GFGlyphInstance) checked against the shader's GlyphInstance, which reads it from a structured
// buffer of stride 32.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/gfcore.h"

// The most glyph instances one frame can draw: the instance buffer's length in records.
constexpr int32_t kInstanceCapacity = 65536;

static_assert(sizeof(GFGlyphInstance) == 32, "GFGlyphInstance is the shader's 32-byte GlyphInstance");
static_assert(offsetof(GFGlyphInstance, px) == 0 && offsetof(GFGlyphInstance, py) == 4 &&
                  offsetof(GFGlyphInstance, pz) == 8 && offsetof(GFGlyphInstance, cell) == 12 &&
                  offsetof(GFGlyphInstance, bright) == 16 && offsetof(GFGlyphInstance, cr) == 20 &&
                  offsetof(GFGlyphInstance, cg) == 24 && offsetof(GFGlyphInstance, cb) == 28,
              "GFGlyphInstance layout");
