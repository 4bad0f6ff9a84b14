// text_box_limit.h - a text box that holds at most its limit of UTF-16 units keeps every surrogate
// pair whole. A paste that overflows the box keeps as many units as fit, which may end on the first
// half of a pair; a character typed into a box one unit short of full arrives as two keys, the
// first taken and the second refused (or, once the first is taken back, taken alone). The box then
// drops that half, right where the paste or the key left the caret. Pure.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether the unit right before `caret` in `text` (`length` units) is half of a surrogate pair that
// the box's limit cut off: the box is full (`length` is at least `limit`) and that unit is a first
// half with no second half after it, or a second half with no first half before it.
bool HalfPairBeforeCaret(const uint16_t* text, std::size_t length, std::size_t caret, std::size_t limit);
