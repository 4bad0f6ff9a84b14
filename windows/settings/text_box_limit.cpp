// text_box_limit.cpp - keeping surrogate pairs whole at a text box's limit (see text_box_limit.h).
#include "text_box_limit.h"

namespace {

bool IsHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

bool HalfPairBeforeCaret(const uint16_t* text, std::size_t length, std::size_t caret, std::size_t limit)
{
    if (!text || length < limit || caret == 0 || caret > length)
        return false;
    const uint16_t unit = text[caret - 1];
    if (IsHighSurrogate(unit))
        return caret == length || !IsLowSurrogate(text[caret]);
    if (IsLowSurrogate(unit))
        return caret == 1 || !IsHighSurrogate(text[caret - 2]);
    return false;
}
