// message_text.h - the user's message (Settings::message) as the clock block shows it: the lines
// the user broke it into, with control characters dropped, at most three lines and at most
// GF_MESSAGE_MAX_UNITS UTF-16 units in all.
//
// Pure: no Windows header, so it is tested natively.
#pragma once

#include <cstdint>

#include "core/settings.h"

constexpr int32_t kMessageMaxLines = 3;

// The message as shown: its lines one after the other, every line but the last followed by a line
// feed (U+000A), zero-terminated. No line is empty or begins or ends with a space.
struct MessageText {
    uint16_t units[GF_MESSAGE_MAX_UNITS + 1] = {};
    int32_t length = 0; // units before the zero, the line feeds included
    int32_t lines = 0;  // 0: nothing to show
};

// Cleans `stored` (read up to its zero or GF_SETTINGS_TEXT_UNITS units; null reads as empty):
//   - a line ends at CR LF, CR, LF, vertical tab, form feed, NEL, U+2028 or U+2029;
//   - a tab counts as a space; every other control character (C0, DEL, C1) and every lone half
//     of a surrogate pair is dropped;
//   - each line loses the spaces at its ends; lines left empty are dropped, and so is every line
//     after the third;
//   - the text ends before the first character that would take it past GF_MESSAGE_MAX_UNITS units
//     (a surrogate pair is kept whole or not at all).
MessageText CleanMessage(const uint16_t* stored);
