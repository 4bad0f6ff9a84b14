// glyph_instances.h - the glyph instance buffer: how many records it holds at least, and the core's record
// (GFGlyphInstance) checked against the shader's GlyphInstance, which reads it from a structured
// buffer of stride 32.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/gfcore.h"

// The instance buffer's length in records at the least; the renderer makes it longer when the
// simulation's bound (gf_sim_instance_bound) asks for more, never per frame and never shorter.
constexpr int32_t kMinInstanceCapacity = 65536;

static_assert(sizeof(GFGlyphInstance) == 32, "GFGlyphInstance is the shader's 32-byte GlyphInstance");
static_assert(offsetof(GFGlyphInstance, px) == 0 && offsetof(GFGlyphInstance, py) == 4 &&
                  offsetof(GFGlyphInstance, pz) == 8 && offsetof(GFGlyphInstance, cell) == 12 &&
                  offsetof(GFGlyphInstance, bright) == 16 && offsetof(GFGlyphInstance, cr) == 20 &&
                  offsetof(GFGlyphInstance, cg) == 24 && offsetof(GFGlyphInstance, cb) == 28,
              "GFGlyphInstance layout");
