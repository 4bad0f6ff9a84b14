// log_seams.h - the one call of the log a test stands in for: what the opened log file is, its
// attributes and its number of names. Wine reports a symbolic link as the file it points to, so
// a test makes a plain file answer as a reparse point through this seam; on Windows the real call
// answers for itself. The program never changes it; kRealLogSeams holds the real call.
//
// A test that changes g_logSeams puts kRealLogSeams back when it is done.
#pragma once

#include <windows.h>

struct LogSeams {
    // GetFileInformationByHandle of the file the log opened (as itself: a link is not followed).
    BOOL(WINAPI* fileInformation)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
};
extern LogSeams g_logSeams;
extern const LogSeams kRealLogSeams;
