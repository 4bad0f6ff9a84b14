// log_format.h - assembles one diagnostic log line: the printf-formatted message, cut to at most
// 2045 characters, followed by a line feed and a terminating zero, in a fixed 2048-byte buffer.
// Also the whole text of a line that code builds from a constant of log_lines.h (FormatLogText).
// The log's text is UTF-8: wide text (a path, an argument) is converted with Utf8FromWide and
// logged with %s, since %ls goes through the C library's locale and fails outside ASCII.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

constexpr std::size_t kLogLineBufferSize = 2048;       // text + line feed + zero always fit
constexpr std::size_t kLogFormatCapacity = 2046;       // what the formatter may fill, zero included
constexpr std::size_t kLogMaxTextLength = kLogFormatCapacity - 1;

using LogLineBuffer = char[kLogLineBufferSize];

// Formats the message into line and appends the line feed. A longer message is cut to its first
// kLogMaxTextLength characters; a format that cannot be formatted gives an empty text. Returns the
// length of the line, line feed included (1 .. kLogMaxTextLength + 1).
std::size_t FormatLogLine(LogLineBuffer& line, const char* format, std::va_list args);

// printf-style format checking as Log's callers have it: the C99 conventions (%lld, %zu, %ls) that
// the formatter below follows on every compiler (clang knows them under the name printf).
#if defined(__clang__)
#define GF_LOG_FORMAT_CHECK(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define GF_LOG_FORMAT_CHECK(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#endif

// The printf-formatted text, whole: not cut and without a line feed (Log cuts the line it writes).
// Empty for a format that cannot be formatted.
std::string FormatLogText(const char* format, ...) GF_LOG_FORMAT_CHECK(1, 2);

// UTF-16 (or, where wchar_t is 32 bits wide, UTF-32) as UTF-8. A surrogate without its partner
// becomes U+FFFD, so any wide text gives valid UTF-8.
std::string Utf8FromWide(const std::wstring& text);
