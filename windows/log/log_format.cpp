// log_format.cpp - formatting of one log line (see log_format.h).
#include "log_format.h"

#include <cstdint>
#include <cstdio>

#include "core/gfutf16.h"

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

void AppendUtf8(std::string& text, char32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The C99 formatter everywhere: on mingw-w64 its own implementation rather than msvcrt's, which
// would return -1 on a cut text and does not follow the gnu_printf conventions that Log's callers
// are checked against (%lld, %zu, %ls).
int FormatBounded(char* text, std::size_t capacity, const char* format, std::va_list args)
{
#ifdef __MINGW32__
    return __mingw_vsnprintf(text, capacity, format, args);
#else
    return std::vsnprintf(text, capacity, format, args);
#endif
}

} // namespace

std::size_t FormatLogLine(LogLineBuffer& line, const char* format, std::va_list args)
{
    const int reported = FormatBounded(line, kLogFormatCapacity, format, args);

    std::size_t length = 0;
    if (reported > 0)
        length = static_cast<std::size_t>(reported) < kLogMaxTextLength
                     ? static_cast<std::size_t>(reported)
                     : kLogMaxTextLength;

    line[length] = '\n';
    line[length + 1] = '\0';
    return length + 1;
}

std::string FormatLogText(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = FormatBounded(nullptr, 0, format, args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        // The terminating zero goes into the string's own, which is always there.
        FormatBounded(&text[0], text.size() + 1, format, again);
    }
    va_end(again);
    va_end(args);
    return text;
}

std::string Utf8FromWide(const std::wstring& text)
{
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Through uint32_t: wchar_t is signed on some systems.
        char32_t code = static_cast<char32_t>(static_cast<uint32_t>(text[i]));
        if (gf_is_high_surrogate(code) && i + 1 < text.size() &&
            gf_is_low_surrogate(static_cast<uint32_t>(text[i + 1]))) {
            const char32_t low = static_cast<char32_t>(static_cast<uint32_t>(text[++i]));
            code = gf_code_point_of_pair(code, low);
        } else if (gf_is_high_surrogate(code) || gf_is_low_surrogate(code) || code > 0x10FFFF) {
            code = kReplacementCharacter;
        }
        AppendUtf8(utf8, code);
    }
    return utf8;
}
