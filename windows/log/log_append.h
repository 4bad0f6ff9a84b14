// log_append.h - appends one line to %TEMP%\Glimmerfall.log, the file every run of the program
// shares, and keeps it to about kLogFileSizeLimit (log.h).
//
// The file is opened for each line and closed after it, so that several processes can share it.
// It is opened as itself, never through a link: a name that is a reparse point (a symbolic link, a
// junction) or a file with more than one name (a hard link) is not written through. The first line
// that finds it so sends one debugger line that says why (LOG_LOG_FILE_REFUSED); the run goes on,
// logging to the debugger only.
//
// A line that finds the file past the limit first moves it to Glimmerfall.old.log (replacing the
// one before). The move is made under the user's rotation lock (rotation_lock.h), on the handle of
// the file whose size was checked once the lock was held, so any number of processes that find the
// log large at once move it once and lose no generation. A move that cannot be made leaves the line
// to the current file. Nothing that goes wrong here is reported: at worst the line is lost.
#pragma once

#include <cstddef>

// `line` is the formatted line (log_format.h), its line feed included; the file stores CR LF.
void AppendToLogFile(const char* line, std::size_t length);
