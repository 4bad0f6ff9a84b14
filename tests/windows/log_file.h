// log_file.h - test helpers that read %TEMP%\Glimmerfall.log, the file every Log line is appended
// to (line feeds stored as CR LF): its size, what it gained since an offset, and LogTail, which
// remembers where the file ended when it was made.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

inline std::string LogFilePath()
{
    char dir[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + "Glimmerfall.log";
}

inline long LogSize()
{
    FILE* f = fopen(LogFilePath().c_str(), "rb");
    if (!f)
        return 0;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fclose(f);
    return size;
}

// Whatever the log file gained since byte offset `from`.
inline std::string LogSince(long from)
{
    std::string text;
    FILE* f = fopen(LogFilePath().c_str(), "rb");
    if (!f)
        return text;
    fseek(f, from, SEEK_SET);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    fclose(f);
    return text;
}

// The lines appended to the log since construction.
class LogTail {
public:
    LogTail() : start_(LogSize()) {}
    std::string Text() const { return LogSince(start_); }

private:
    long start_;
};
