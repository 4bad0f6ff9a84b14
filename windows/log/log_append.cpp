// log_append.cpp - the log file: opened without following links, moved aside under the user's
// rotation lock (see log_append.h). Paths are wide throughout: a temporary folder outside the ANSI
// code page (the user's name in Cyrillic or Japanese) must still get its log.
#include "log_append.h"

#include <windows.h>

#include <cwchar>
#include <string>

#include "log.h"
#include "log_format.h"
#include "log_seams.h"
#include "rotation_lock.h"

namespace {

constexpr wchar_t kLogFileName[] = L"Glimmerfall.log";
constexpr wchar_t kOldLogFileName[] = L"Glimmerfall.old.log";
constexpr DWORD kTempPathCapacity = MAX_PATH + 1; // GetTempPathW's longest answer, zero included
// Others may read, append, and move or delete the file while this process has it open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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

// The log file this process refused to write through, by its path (the temporary folder of a run
// does not change): its lines go to the debugger only, and only the first refusal says why.
SRWLOCK g_refusedLock = SRWLOCK_INIT;
std::wstring g_refusedPath;

bool WasRefused(const wchar_t* path)
{
    AcquireSRWLockShared(&g_refusedLock);
    const bool refused = g_refusedPath == path;
    ReleaseSRWLockShared(&g_refusedLock);
    return refused;
}

void Refuse(const wchar_t* path, const char* kind)
{
    AcquireSRWLockExclusive(&g_refusedLock);
    const bool first = g_refusedPath != path;
    g_refusedPath = path;
    ReleaseSRWLockExclusive(&g_refusedLock);
    if (first)
        OutputDebugStringA((FormatLogText(LOG_LOG_FILE_REFUSED, Utf8FromWide(path).c_str(), kind) + "\n").c_str());
}

// Why an opened file is not the log's to write or move (one of the LOG_LOG_FILE_ kinds), or null
// for a plain file with one name. Asked of the handle: the file that is written is the one checked.
const char* RefusalOf(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!g_logSeams.fileInformation(file, &information))
        return LOG_LOG_FILE_UNKNOWN_KIND;
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return LOG_LOG_FILE_REPARSE_POINT;
    if (information.nNumberOfLinks != 1)
        return LOG_LOG_FILE_HARD_LINK;
    return nullptr;
}

// The file at `path` opened as itself (a reparse point is opened, not followed), when it is a plain
// file with one name; otherwise INVALID_HANDLE_VALUE, with `refusal` set when a file opened but was
// refused.
HANDLE OpenPlainFile(const wchar_t* path, DWORD access, DWORD disposition, const char*& refusal)
{
    refusal = nullptr;
    HANDLE file = CreateFileW(path, access | FILE_READ_ATTRIBUTES, kShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    refusal = RefusalOf(file);
    if (!refusal)
        return file;
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
}

bool IsPastTheLimit(HANDLE file)
{
    LARGE_INTEGER size = {};
    return GetFileSizeEx(file, &size) && size.QuadPart > kLogFileSizeLimit;
}

// Renames the open file to `path`, replacing whatever has that name (the name only: a link there
// is removed, its target left alone).
bool RenameOpenFile(HANDLE file, const wchar_t* path)
{
    const std::size_t length = std::wcslen(path);
    // FILE_RENAME_INFO ends with the name's first character; the rest and a zero follow it.
    const std::size_t size = sizeof(FILE_RENAME_INFO) + length * sizeof(wchar_t);
    alignas(FILE_RENAME_INFO) unsigned char buffer[sizeof(FILE_RENAME_INFO) + sizeof(LogFilePaths::old)] = {};
    if (size > sizeof buffer)
        return false;
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer);
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
    std::wmemcpy(rename->FileName, path, length + 1);
    return SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(size)) != FALSE;
}

// Moves the log aside if it is still past the limit once the lock is held. The size is asked again
// of the file found at the name then, and that same file is moved: another process may have moved
// the large one meanwhile, and the file now at the name is a fresh one that stays.
void MoveAsideUnderLock(const LogFilePaths& paths)
{
    const RotationLock lock;
    if (!lock.Held())
        return;
    const char* refusal = nullptr;
    HANDLE file = OpenPlainFile(paths.current, DELETE, OPEN_EXISTING, refusal);
    if (file == INVALID_HANDLE_VALUE)
        return; // gone, or not the log's to move (the next open finds out why)
    if (IsPastTheLimit(file))
        RenameOpenFile(file, paths.old);
    CloseHandle(file);
}

// The log file ready for appending, moved aside first when it has grown past the limit;
// INVALID_HANDLE_VALUE when it cannot be opened or is refused (Refuse says why, once).
HANDLE OpenLogForAppending(const LogFilePaths& paths)
{
    const char* refusal = nullptr;
    HANDLE file = OpenPlainFile(paths.current, FILE_APPEND_DATA, OPEN_ALWAYS, refusal);
    if (file != INVALID_HANDLE_VALUE && IsPastTheLimit(file)) {
        CloseHandle(file);
        MoveAsideUnderLock(paths);
        file = OpenPlainFile(paths.current, FILE_APPEND_DATA, OPEN_ALWAYS, refusal);
    }
    if (refusal)
        Refuse(paths.current, refusal);
    return file;
}

} // namespace

void AppendToLogFile(const char* line, std::size_t length)
{
    LogFilePaths paths;
    if (!FindLogFilePaths(paths) || WasRefused(paths.current))
        return;

    // The file stores each line feed as CR LF, as a text-mode file would.
    char text[2 * kLogLineBufferSize];
    std::size_t textLength = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (line[i] == '\n')
            text[textLength++] = '\r';
        text[textLength++] = line[i];
    }

    HANDLE file = OpenLogForAppending(paths);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(textLength), &written, nullptr);
    CloseHandle(file);
}
