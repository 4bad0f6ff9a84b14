// log.h - the diagnostic log: the debugger output and %TEMP%\Glimmerfall.log, appended by every run.
//
// Lines carry no level, timestamp or prefix. A line is at most 2045 characters plus its line feed;
// longer text is cut. Nothing that goes wrong inside the log is reported: a line that cannot reach
// the file still reaches the debugger output, and the program goes on.
#pragma once

#include <windows.h>

// printf-style; wide strings with %ls.
void Log(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Writes "ERROR hr=0x%08lX  <- <what>" and returns hr unchanged.
HRESULT LogHr(const char* what, HRESULT hr);
