// log.cpp - the diagnostic log: every line goes to the debugger output and is appended to
// %TEMP%\Glimmerfall.log (log_append.h).
#include "log.h"

#include <cstdarg>

#include "log_append.h"
#include "log_format.h"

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

void LogLine(const std::string& line)
{
    Log("%s", line.c_str());
}

HRESULT LogHr(const char* what, HRESULT hr)
{
    Log(LOG_ERROR_HRESULT, static_cast<unsigned long>(hr), what);
    return hr;
}
