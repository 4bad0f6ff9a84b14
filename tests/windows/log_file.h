// log_file.h - test helpers that read %TEMP%\Glimmerfall.log, the file every Log line is appended
// to (line feeds stored as CR LF): where it is, its bytes as stored, its size, what it gained since
// an offset, and LogTail, which remembers where the file ended when it was made.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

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
