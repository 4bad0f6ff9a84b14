// log.cpp - the diagnostic log: every line goes to the debugger output and is appended to
// %TEMP%\Glimmerfall.log. The file is opened and closed for each line, so several processes of the
// program can share it and nothing stays open; any failure only costs the line its place in the file.
// Paths are wide throughout: a temporary folder outside the ANSI code page (the user's name in
// Cyrillic or Japanese) must still get its log.
#include "log.h"

#include <cstdarg>
#include <cwchar>

#include "log_format.h"

namespace {

constexpr wchar_t kLogFileName[] = L"Glimmerfall.log";
constexpr wchar_t kOldLogFileName[] = L"Glimmerfall.old.log";
constexpr DWORD kTempPathCapacity = MAX_PATH + 1; // GetTempPathW's longest answer, zero included

struct LogFilePaths {
    wchar_t current[kTempPathCapacity + sizeof kLogFileName / sizeof(wchar_t)];
    wchar_t old[kTempPathCapacity + sizeof kOldLogFileName / sizeof(wchar_t)];
};

bool FindLogFilePaths(LogFilePaths& paths)
{
    wchar_t directory[kTempPathCapacity];
    const DWORD length = GetTempPathW(kTempPathCapacity, directory);
    if (length == 0 || length >= kTempPathCapacity)
        return false;
    std::wmemcpy(paths.current, directory, length);
    std::wmemcpy(paths.current + length, kLogFileName, sizeof kLogFileName / sizeof(wchar_t));
    std::wmemcpy(paths.old, directory, length);
    std::wmemcpy(paths.old + length, kOldLogFileName, sizeof kOldLogFileName / sizeof(wchar_t));
    return true;
}

// Every write lands at the end, whoever else appends; another process may rotate the file meanwhile.
HANDLE OpenForAppending(const wchar_t* path)
{
    return CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The log file, moved aside first when it has grown past the limit. A move that fails (the old
// file locked, say) leaves the line to the current file; the next line tries again.
HANDLE OpenLogFile(const LogFilePaths& paths)
{
    HANDLE file = OpenForAppending(paths.current);
    LARGE_INTEGER size{};
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size) || size.QuadPart <= kLogFileSizeLimit)
        return file;
    CloseHandle(file);
    MoveFileExW(paths.current, paths.old, MOVEFILE_REPLACE_EXISTING);
    return OpenForAppending(paths.current);
}

void AppendToLogFile(const char* line, std::size_t length)
{
    LogFilePaths paths;
    if (!FindLogFilePaths(paths))
        return;

    // The file stores each line feed as CR LF, as a text-mode file would.
    char text[2 * kLogLineBufferSize];
    std::size_t textLength = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (line[i] == '\n')
            text[textLength++] = '\r';
        text[textLength++] = line[i];
    }

    HANDLE file = OpenLogFile(paths);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(textLength), &written, nullptr);
    CloseHandle(file);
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

void LogLine(const std::string& line)
{
    Log("%s", line.c_str());
}

HRESULT LogHr(const char* what, HRESULT hr)
{
    Log(LOG_ERROR_HRESULT, static_cast<unsigned long>(hr), what);
    return hr;
}
