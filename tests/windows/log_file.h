// log_file.h - test helpers that read %TEMP%\Glimmerfall.log, the file every Log line is appended
// to (line feeds stored as CR LF): where it is, its bytes as stored, its size, what it gained since
// an offset, and LogTail, which remembers where the file ended when it was made. Tests look for a
// line through its constant of log/log_lines.h: its LogLineStart, or the whole line formatted with
// the test's values (FormatLogText of log/log_format.h, then "\r\n" as the file stores it).
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "log/log_format.h"
#include "log/log_lines.h"

// The temporary directory as GetTempPathA gives it to the program (with its final backslash), asked
// afresh each time so that a test may move TMP; empty when it cannot be read.
inline std::string TempDirectory()
{
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(MAX_PATH, path);
    return length > 0 && length <= MAX_PATH ? std::string(path, length) : std::string();
}

inline std::string LogFilePath()
{
    return TempDirectory() + "Glimmerfall.log";
}

// The file's bytes exactly as stored (a binary read: CR LF stays CR LF) from byte offset `from` on;
// empty when it cannot be opened.
inline std::string ReadFileBytes(const std::string& path, long from = 0)
{
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    std::fseek(file, from, SEEK_SET);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

inline long LogSize()
{
    FILE* file = std::fopen(LogFilePath().c_str(), "rb");
    if (!file)
        return 0;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    return size;
}

// Whatever the log file gained since byte offset `from`.
inline std::string LogSince(long from)
{
    return ReadFileBytes(LogFilePath(), from);
}

// The lines appended to the log since construction.
class LogTail {
public:
    LogTail() : start_(LogSize()) {}
    std::string Text() const { return LogSince(start_); }

private:
    long start_;
};

// The fixed start of the lines a constant of log_lines.h writes: its text up to its first conversion.
inline std::string LogLineStart(const char* format)
{
    const std::string text = format;
    return text.substr(0, text.find('%'));
}

// The lines of a log text (without their CR LF) that begin as one of `formats` begins: the lines
// those constants wrote, in order.
inline std::vector<std::string> LinesOf(const std::string& text, std::initializer_list<const char*> formats)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find("\r\n", at), text.size());
        const std::string line = text.substr(at, end - at);
        for (const char* format : formats) {
            if (line.compare(0, LogLineStart(format).size(), LogLineStart(format)) == 0) {
                lines.push_back(line);
                break;
            }
        }
        at = end + 2;
    }
    return lines;
}

// Every line of a log text that `format` (a constant of log_lines.h) wrote, as the texts its
// conversions gave, in order.
inline std::vector<std::vector<std::string>> LogLineFields(const std::string& text, const char* format)
{
    static const std::regex conversion(R"(%[-+ #0]*[0-9]*(\.[0-9]+)?(hh|h|ll|l|z|j|t|L)?[diouxXeEfgGcsp])");
    static const std::regex special(R"([\\^$.|?*+()\[\]{}])");
    std::string pattern;
    const std::string spec = format;
    std::sregex_iterator end;
    size_t position = 0;
    for (std::sregex_iterator at(spec.begin(), spec.end(), conversion); at != end; ++at) {
        pattern += std::regex_replace(spec.substr(position, at->position() - position), special, "\\$&") + "(.*?)";
        position = at->position() + at->length();
    }
    pattern += std::regex_replace(spec.substr(position), special, "\\$&");
    const std::regex line(pattern);
    std::vector<std::vector<std::string>> found;
    for (size_t at = 0; at < text.size();) {
        const size_t stop = std::min(text.find("\r\n", at), text.size());
        std::smatch match;
        const std::string candidate = text.substr(at, stop - at);
        if (std::regex_match(candidate, match, line))
            found.emplace_back(match.begin() + 1, match.end());
        at = stop + 2;
    }
    return found;
}

// Whether `format` wrote a line of the log text whose first conversions gave `leading`, in order.
inline bool LoggedWith(const std::string& text, const char* format, const std::vector<std::string>& leading)
{
    for (const std::vector<std::string>& fields : LogLineFields(text, format))
        if (fields.size() >= leading.size() && std::equal(leading.begin(), leading.end(), fields.begin()))
            return true;
    return false;
}
