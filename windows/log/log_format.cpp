// log_format.cpp - formatting of one log line (see log_format.h).
#include "log_format.h"

#include <cstdio>

namespace {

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
