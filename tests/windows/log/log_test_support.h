// log_test_support.h - what the log's tests share: a private temporary directory that TMP and
// TEMP point at for one test (so the log file holds only that test's lines), reading and making
// files named by wide paths (large ones sparse), and this test executable started again as a child
// process that runs one test of its own, plainly or under the debugger API (whose debug strings
// are collected). Child tests skip themselves unless IsLogChild.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

inline constexpr char kLogChildVariable[] = "GLIMMERFALL_TEST_LOG_CHILD";

inline std::wstring WideTempDirectory()
{
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, path);
    return length > 0 && length <= MAX_PATH ? std::wstring(path, length) : std::wstring();
}

// Points TMP and TEMP at a fresh directory for the duration of one test; `name` may hold any
// character, as a user's name may.
class PrivateTempDirectory {
public:
    explicit PrivateTempDirectory(const std::wstring& name = L"glimmerfall_log_test_")
    {
        static int serial = 0;
        saveVariable(L"TMP", savedTmp_, hadTmp_);
        saveVariable(L"TEMP", savedTemp_, hadTemp_);
        directory_ = WideTempDirectory() + name + std::to_wstring(GetCurrentProcessId()) + L"_" +
                     std::to_wstring(++serial) + L"\\";
        CreateDirectoryW(directory_.c_str(), nullptr);
        SetEnvironmentVariableW(L"TMP", directory_.c_str());
        SetEnvironmentVariableW(L"TEMP", directory_.c_str());
    }
    ~PrivateTempDirectory()
    {
        SetEnvironmentVariableW(L"TMP", hadTmp_ ? savedTmp_.c_str() : nullptr);
        SetEnvironmentVariableW(L"TEMP", hadTemp_ ? savedTemp_.c_str() : nullptr);
        RemoveTree(directory_);
    }
    // The directory as an ASCII string (the tests that use it name it in ASCII).
    std::string path() const { return std::string(directory_.begin(), directory_.end()); }
    const std::wstring& widePath() const { return directory_; }

private:
    // Removes `directory` (ending in a backslash) with everything in it.
    static void RemoveTree(const std::wstring& directory)
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((directory + L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(directory + name + L"\\");
                else
                    DeleteFileW((directory + name).c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(directory.c_str());
    }

    static void saveVariable(const wchar_t* name, std::wstring& value, bool& present)
    {
        wchar_t buffer[32768];
        const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
        present = length > 0 && length < 32768;
        value = present ? std::wstring(buffer, length) : std::wstring();
    }

    std::wstring directory_;
    std::wstring savedTmp_, savedTemp_;
    bool hadTmp_ = false, hadTemp_ = false;
};

// The first bytes (up to `limit`) of a file named by a wide path; empty when it cannot be opened.
inline std::string ReadWideFileBytes(const std::wstring& path, size_t limit = 16 * 1024 * 1024)
{
    std::string bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return bytes;
    char buffer[4096];
    for (size_t n; bytes.size() < limit && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes.substr(0, limit);
}

// A file of `size` bytes, all 'x' but a first line `start`; false when it cannot be made. Sizes
// past a few megabytes are made sparse by extending the file, so nothing of them is written.
inline bool MakeFile(const std::wstring& path, const std::string& start, long long size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string bytes = start;
    if (size < 8 * 1024 * 1024)
        bytes.resize(static_cast<size_t>(size), 'x');
    DWORD written = 0;
    bool made = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                written == bytes.size();
    LARGE_INTEGER end{};
    end.QuadPart = size;
    made = made && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return made;
}

inline long long WideFileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Starts this executable again as a child that runs only the test `childTest` (through
// GTEST_FILTER), with GLIMMERFALL_TEST_LOG_CHILD set so that the child test does not skip itself.
// The child inherits this process's environment, TMP and TEMP included. False (a failure added)
// when it cannot be started.
inline bool StartChild(const char* childTest, DWORD creationFlags, PROCESS_INFORMATION& process)
{
    char exePath[MAX_PATH];
    GetModuleFileNameA(nullptr, exePath, MAX_PATH);
    std::string commandLine = "\"" + std::string(exePath) + "\"";
    SetEnvironmentVariableA("GTEST_FILTER", childTest);
    SetEnvironmentVariableA(kLogChildVariable, "1");
    SetEnvironmentVariableA("GTEST_BRIEF", "1");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    process = PROCESS_INFORMATION{};
    const BOOL started = CreateProcessA(exePath, commandLine.data(), nullptr, nullptr, FALSE, creationFlags,
                                        nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA("GTEST_FILTER", nullptr);
    SetEnvironmentVariableA(kLogChildVariable, nullptr);
    SetEnvironmentVariableA("GTEST_BRIEF", nullptr);
    if (!started)
        ADD_FAILURE() << "CreateProcessA failed, GetLastError=" << GetLastError();
    return started != FALSE;
}

// Whether this process is a child started by StartChild.
inline bool IsLogChild()
{
    char flag[8];
    return GetEnvironmentVariableA(kLogChildVariable, flag, sizeof flag) != 0;
}

// Runs the child test `childTest` under the debugger API and collects every debug string it sends.
inline std::string DebugOutputOfChild(const char* childTest)
{
    PROCESS_INFORMATION process{};
    if (!StartChild(childTest, DEBUG_ONLY_THIS_PROCESS, process))
        return "";

    std::string output;
    bool initialBreakpointSeen = false;
    for (bool running = true; running;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, INFINITE))
            break;
        DWORD continueStatus = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT: {
            const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
            std::string text(info.nDebugStringLength, '\0');
            SIZE_T read = 0;
            if (!info.fUnicode && ReadProcessMemory(process.hProcess, info.lpDebugStringData,
                                                    text.data(), text.size(), &read)) {
                text.resize(read);
                if (!text.empty() && text.back() == '\0')
                    text.pop_back();
                output += text;
            }
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
            // The loader's breakpoint is ours to pass; every other exception is the child's.
            if (!initialBreakpointSeen &&
                event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT)
                initialBreakpointSeen = true;
            else
                continueStatus = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            running = false;
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
    }
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u) << "the child failed";
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return output;
}

