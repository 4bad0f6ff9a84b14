// log.cpp - the diagnostic log: every line goes to the debugger output and is appended to
// %TEMP%\Glimmerfall.log. The file is opened and closed for each line, so several processes of the
// program can share it and nothing stays open; any failure only costs the line its place in the file.
#include "log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "log_format.h"

namespace {

constexpr char kLogFileName[] = "Glimmerfall.log";
constexpr DWORD kTempPathCapacity = MAX_PATH;

void AppendToLogFile(const char* line, std::size_t length)
{
    char path[kTempPathCapacity + sizeof kLogFileName];
    const DWORD directoryLength = GetTempPathA(kTempPathCapacity, path);
    if (directoryLength == 0 || directoryLength > kTempPathCapacity)
        return;
    std::memcpy(path + directoryLength, kLogFileName, sizeof kLogFileName);

    // Text mode: the file stores each line feed as CR LF.
    FILE* file = std::fopen(path, "a");
    if (!file)
        return;
    std::fwrite(line, 1, length, file);
    std::fclose(file);
}

} // namespace

void Log(const char* format, ...)
{
    LogLineBuffer line;
    std::va_list args;
    va_start(args, format);
    const std::size_t length = FormatLogLine(line, format, args);
    va_end(args);

    OutputDebugStringA(line);
    AppendToLogFile(line, length);
}

HRESULT LogHr(const char* what, HRESULT hr)
{
    Log("ERROR hr=0x%08lX  <- %s", static_cast<unsigned long>(hr), what);
    return hr;
}
