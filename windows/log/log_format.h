// log_format.h - assembles one diagnostic log line: the printf-formatted message, cut to at most
// 2045 characters, followed by a line feed and a terminating zero, in a fixed 2048-byte buffer.
#pragma once

#include <cstdarg>
#include <cstddef>

constexpr std::size_t kLogLineBufferSize = 2048;       // text + line feed + zero always fit
constexpr std::size_t kLogFormatCapacity = 2046;       // what the formatter may fill, zero included
constexpr std::size_t kLogMaxTextLength = kLogFormatCapacity - 1;

using LogLineBuffer = char[kLogLineBufferSize];

// Formats the message into line and appends the line feed. A longer message is cut to its first
// kLogMaxTextLength characters; a format that cannot be formatted gives an empty text. Returns the
// length of the line, line feed included (1 .. kLogMaxTextLength + 1).
std::size_t FormatLogLine(LogLineBuffer& line, const char* format, std::va_list args);
