// message_text.cpp - the message as shown (see message_text.h).
#include "message_text.h"

#include "core/gfutf16.h"

namespace {

bool IsLineBreak(uint32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The space separators, which a line loses at its ends.
bool IsSpace(uint32_t c)
{
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The line being read: its units, and how many of them end in a character that is not a space.
struct Line {
    uint16_t units[GF_SETTINGS_TEXT_UNITS];
    int32_t length = 0;
    int32_t lengthToLastNonSpace = 0;
};

// The message so far, taking finished lines while there is room.
class Builder {
public:
    explicit Builder(MessageText& text) : text_(text) {}

    bool Full() const { return full_ || text_.lines == kMessageMaxLines; }

    // Appends a character to the line being read; leading spaces are not kept.
    void Add(Line& line, const uint16_t* units, int32_t count, bool space) const
    {
        if (space && line.length == 0)
            return;
        for (int32_t k = 0; k < count; ++k)
            line.units[line.length++] = units[k];
        if (!space)
            line.lengthToLastNonSpace = line.length;
    }

    // Ends the line being read: it joins the message without its trailing spaces, unless it is
    // empty. Characters past the message's room are cut, never half a surrogate pair.
    void EndLine(Line& line)
    {
        int32_t length = line.lengthToLastNonSpace;
        line.length = line.lengthToLastNonSpace = 0;
        if (length == 0 || Full())
            return;
        const int32_t separator = text_.lines > 0 ? 1 : 0;
        int32_t room = GF_MESSAGE_MAX_UNITS - text_.length - separator;
        if (length > room) {
            full_ = true;
            length = room;
            if (length > 0 && gf_is_high_surrogate(line.units[length - 1]))
                --length;
            while (length > 0 && IsSpace(line.units[length - 1]))
                --length;
            if (length <= 0)
                return;
        }
        if (separator)
            text_.units[text_.length++] = 0x0A;
        for (int32_t k = 0; k < length; ++k)
            text_.units[text_.length++] = line.units[k];
        text_.units[text_.length] = 0;
        ++text_.lines;
    }

private:
    MessageText& text_;
    bool full_ = false;
};

} // namespace

MessageText CleanMessage(const uint16_t* stored)
{
    MessageText text;
    if (!stored)
        return text;
    Builder builder(text);
    Line line;
    int32_t n = 0;
    while (n < GF_SETTINGS_TEXT_UNITS && stored[n] != 0 && !builder.Full()) {
        const uint32_t c = stored[n++];
        // CR LF ends a line and leaves an empty one, which is dropped like any other.
        if (IsLineBreak(c)) {
            builder.EndLine(line);
            continue;
        }
        if (c == 0x09) {
            const uint16_t space = 0x20;
            builder.Add(line, &space, 1, true);
            continue;
        }
        if (IsControl(c) || gf_is_low_surrogate(c))
            continue;
        if (gf_is_high_surrogate(c)) {
            if (n >= GF_SETTINGS_TEXT_UNITS || !gf_is_low_surrogate(stored[n]))
                continue;
            const uint16_t pair[2] = {static_cast<uint16_t>(c), stored[n++]};
            builder.Add(line, pair, 2, false);
            continue;
        }
        const uint16_t unit = static_cast<uint16_t>(c);
        builder.Add(line, &unit, 1, IsSpace(c));
    }
    builder.EndLine(line);
    return text;
}
