/* gfutf16.h - the UTF-16 surrogate ranges, the one home of the arithmetic every place that cuts,
 * checks or decodes text by its 16-bit units uses (the custom glyphs, the clock's message, the
 * settings' text boxes, the command line and the log's UTF-8).
 *
 * Header only, C-compatible, no platform call. A unit is passed as uint32_t so that wchar_t,
 * char16_t and uint16_t callers convert without a sign. */
#pragma once

#include <stdint.h>

/* The first half of a pair: U+D800..U+DBFF. */
static inline int gf_is_high_surrogate(uint32_t unit) { return unit >= 0xD800u && unit <= 0xDBFFu; }
/* The second half of a pair: U+DC00..U+DFFF. */
static inline int gf_is_low_surrogate(uint32_t unit) { return unit >= 0xDC00u && unit <= 0xDFFFu; }
/* Either half, U+D800..U+DFFF: never a character of its own. */
static inline int gf_is_surrogate(uint32_t unit) { return unit >= 0xD800u && unit <= 0xDFFFu; }
/* The code point (U+10000..U+10FFFF) of a high and a low surrogate. */
static inline uint32_t gf_code_point_of_pair(uint32_t high, uint32_t low)
{
    return 0x10000u + ((high - 0xD800u) << 10) + (low - 0xDC00u);
}
/* The two halves of a code point U+10000..U+10FFFF. */
static inline uint16_t gf_high_surrogate_of(uint32_t code) { return (uint16_t)(0xD800u + ((code - 0x10000u) >> 10)); }
static inline uint16_t gf_low_surrogate_of(uint32_t code) { return (uint16_t)(0xDC00u + ((code - 0x10000u) & 0x3FFu)); }
