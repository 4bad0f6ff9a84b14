// text_box_limit.cpp - keeping surrogate pairs whole at a text box's limit (see text_box_limit.h).
#include "text_box_limit.h"

#include "core/gfutf16.h"

bool HalfPairBeforeCaret(const uint16_t* text, std::size_t length, std::size_t caret, std::size_t limit)
{
    if (!text || length < limit || caret == 0 || caret > length)
        return false;
    const uint16_t unit = text[caret - 1];
    if (gf_is_high_surrogate(unit))
        return caret == length || !gf_is_low_surrogate(text[caret]);
    if (gf_is_low_surrogate(unit))
        return caret == 1 || !gf_is_high_surrogate(text[caret - 2]);
    return false;
}
