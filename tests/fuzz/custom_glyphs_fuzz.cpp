// custom_glyphs_fuzz.cpp - the cleaning of a custom glyph string from arbitrary UTF-16.
//
// The input's bytes are the string's units (little-endian pairs; an odd last byte is dropped). A
// string of GF_CUSTOM_GLYPHS_UNITS units or more is handed over as exactly that many units on the
// heap, with no terminating zero, so that the sanitizer sees any read past the field; a shorter one
// gets its zero. Invariants, besides no undefined behaviour:
//   - at most GF_MAX_GLYPHS glyphs, the same count with or without an output array;
//   - no kept code point is a control character, whitespace, an invisible format character, a
//     surrogate half or beyond U+10FFFF, and none is kept twice;
//   - the kept code points appear in the string's code points, in order;
//   - the dropped counts and the kept count add up to the code points read (a pair is one);
//   - cleaning the kept glyphs again, written as UTF-16, gives them back with nothing dropped.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gfcore.h"

namespace {

[[noreturn]] void Broken(const char* invariant)
{
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}

struct Span {
    int32_t first, last;
};

// Unicode's White_Space and Default_Ignorable_Code_Point characters, and the C0 and C1 controls.
bool DrawsNothing(int32_t code)
{
    static const Span kNothing[] = {
        {0x0000, 0x0020}, {0x007F, 0x009F}, {0x00A0, 0x00A0}, {0x00AD, 0x00AD}, {0x034F, 0x034F},
        {0x061C, 0x061C}, {0x115F, 0x1160}, {0x1680, 0x1680}, {0x17B4, 0x17B5}, {0x180B, 0x180F},
        {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x206F}, {0x3000, 0x3000}, {0x3164, 0x3164},
        {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const Span& span : kNothing)
        if (code >= span.first && code <= span.last)
            return true;
    return false;
}

// The code points of `units` up to the first zero or `count` units, a lone surrogate half as
// itself, a pair as one.
std::vector<int32_t> CodePoints(const uint16_t* units, std::size_t count)
{
    std::vector<int32_t> codes;
    for (std::size_t i = 0; i < count && units[i] != 0; ++i) {
        const int32_t unit = units[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        if (high && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            codes.push_back(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            codes.push_back(unit);
        }
    }
    return codes;
}

std::vector<uint16_t> Utf16(const int32_t* codes, int32_t count)
{
    std::vector<uint16_t> units;
    for (int32_t i = 0; i < count; ++i) {
        if (codes[i] >= 0x10000) {
            units.push_back(static_cast<uint16_t>(0xD800 + ((codes[i] - 0x10000) >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + ((codes[i] - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(codes[i]));
        }
    }
    units.push_back(0);
    return units;
}

int32_t Total(const GFGlyphCleaning& d)
{
    return d.controls + d.whitespace + d.invisible + d.loneSurrogates + d.repeats + d.beyondLimit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::size_t given = size / 2;
    const bool full = given >= GF_CUSTOM_GLYPHS_UNITS;
    const std::size_t count = full ? GF_CUSTOM_GLYPHS_UNITS : given;
    // Exactly the units handed over, plus a zero only when the string is shorter than a field.
    std::unique_ptr<uint16_t[]> text(new uint16_t[full ? count : count + 1]);
    for (std::size_t i = 0; i < count; ++i)
        text[i] = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (!full)
        text[count] = 0;

    std::unique_ptr<int32_t[]> kept(new int32_t[GF_MAX_GLYPHS]);
    GFGlyphCleaning dropped;
    const int32_t keptCount = gf_custom_glyphs(text.get(), kept.get(), GF_MAX_GLYPHS, &dropped);
    if (keptCount < 0 || keptCount > GF_MAX_GLYPHS)
        Broken("at most GF_MAX_GLYPHS glyphs");
    if (gf_custom_glyphs(text.get(), nullptr, 0, nullptr) != keptCount)
        Broken("the same count without an output array");

    for (int32_t i = 0; i < keptCount; ++i) {
        const int32_t code = kept[i];
        if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || DrawsNothing(code))
            Broken("a kept code point draws something");
        for (int32_t k = 0; k < i; ++k)
            if (kept[k] == code)
                Broken("no glyph kept twice");
    }

    const std::vector<int32_t> read = CodePoints(text.get(), count);
    std::size_t next = 0;
    for (int32_t i = 0; i < keptCount; ++i) {
        while (next < read.size() && read[next] != kept[i])
            ++next;
        if (next == read.size())
            Broken("kept code points appear in the string, in order");
        ++next;
    }
    if (static_cast<std::size_t>(Total(dropped) + keptCount) != read.size())
        Broken("dropped and kept add up to the code points read");

    const std::vector<uint16_t> again = Utf16(kept.get(), keptCount);
    int32_t keptAgain[GF_MAX_GLYPHS];
    GFGlyphCleaning droppedAgain;
    const int32_t againCount = gf_custom_glyphs(again.data(), keptAgain, GF_MAX_GLYPHS, &droppedAgain);
    if (againCount != keptCount || std::memcmp(keptAgain, kept.get(), sizeof(int32_t) * keptCount) != 0 ||
        Total(droppedAgain) != 0)
        Broken("cleaning the kept glyphs again gives them back");
    return 0;
}
