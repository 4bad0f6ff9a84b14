// log.h - the diagnostic log: the debugger output and %TEMP%\Glimmerfall.log, appended by every run.
//
// Lines carry no level or timestamp, only their own text, which begins with its area (log_lines.h);
// the text is UTF-8 (see log_format.h for wide text).
// A line is at most 2045 characters plus its line feed; longer text is cut. Nothing that goes wrong
// inside the log is reported: a line that cannot reach the file still reaches the debugger output,
// and the program goes on.
//
// The file never grows past about kLogFileSizeLimit: a line that finds it larger first moves it to
// Glimmerfall.old.log (replacing the one before) and starts a new file. Only the size is looked at.
// The file is never written or moved through a link (log_append.h has the details).
#pragma once

#include <windows.h>

#include <string>

#include "log_lines.h"

constexpr long long kLogFileSizeLimit = 1024 * 1024;

// printf-style, its format one of the LOG_ constants of log_lines.h; wide strings with %ls.
void Log(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Writes a line that code built from a constant of log_lines.h (with FormatLogText) as it is.
void LogLine(const std::string& line);

// Writes LOG_ERROR_HRESULT ("ERROR hr=0x%08lX  <- <what>") and returns hr unchanged.
HRESULT LogHr(const char* what, HRESULT hr);

// The one way to check a call that returns an HRESULT. On failure it writes the LogHr line with the
// call's own source text (stringified, so the text cannot drift from the call) and makes the
// enclosing function return false:
//     CHECK_HR(device_->CreateBuffer(&bd, nullptr, &buffer_));
// CHECK_HR_AS does the same with a fixed label, where the log line names the step in words.
// SUCCEEDED_OR_LOG(call) only logs and yields the bool, for callers that tidy up before they give up.
inline bool SucceededOrLog(HRESULT hr, const char* what)
{
    if (SUCCEEDED(hr))
        return true;
    LogHr(what, hr);
    return false;
}
#define CHECK_HR(call)                                                                             \
    do {                                                                                           \
        if (!SucceededOrLog((call), #call))                                                        \
            return false;                                                                          \
    } while (0)
#define CHECK_HR_AS(label, call)                                                                   \
    do {                                                                                           \
        if (!SucceededOrLog((call), label))                                                        \
            return false;                                                                          \
    } while (0)
#define SUCCEEDED_OR_LOG(call) SucceededOrLog((call), #call)
