// log_test.cpp - Log and LogHr as the product runs them: the file in the temporary directory, its
// text mode, the 2045-character cut, a file locked by another program, and the debugger output.
//
// Most tests point TMP and TEMP of this process at a private directory, so the file holds only
// their own lines. The debugger-output test starts this executable again as a debugged child,
// which runs only LogChild.WriteLines (selected through GTEST_FILTER).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "log/log.h"
#include "log/log_format.h"
#include "log_file.h"

namespace {

void WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A text in which every position differs from its neighbours, so a wrong cut shows.
std::string Pattern(const std::string& start, size_t length)
{
    std::string text = start;
    for (size_t i = text.size(); i < length; ++i)
        text += static_cast<char>('a' + i % 26);
    return text.substr(0, length);
}

std::wstring WideTempDirectory()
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
        for (const wchar_t* file : {L"Glimmerfall.log", L"Glimmerfall.old.log"}) {
            DeleteFileW((directory_ + file).c_str());
            RemoveDirectoryW((directory_ + file).c_str());
        }
        RemoveDirectoryW(directory_.c_str());
    }
    // The directory as an ASCII string (the tests that use it name it in ASCII).
    std::string path() const { return std::string(directory_.begin(), directory_.end()); }
    const std::wstring& widePath() const { return directory_; }

private:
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
std::string ReadWideFileBytes(const std::wstring& path, size_t limit = 16 * 1024 * 1024)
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
bool MakeFile(const std::wstring& path, const std::string& start, long long size)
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

long long WideFileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TempDirectory(), temp_.path()) << "GetTempPathA does not follow TMP";
        ASSERT_EQ(GetFileAttributesA(LogFilePath().c_str()), INVALID_FILE_ATTRIBUTES);
    }
    PrivateTempDirectory temp_;
};

TEST(Log, AppendsToGlimmerfallLogInTheTemporaryDirectory)
{
    // The real temporary directory, shared with every other process of the program: look only
    // for this test's own line.
    const std::string marker =
        "log_test marker " + std::to_string(GetCurrentProcessId()) + " " + std::to_string(GetTickCount64());
    Log("%s", marker.c_str());
    EXPECT_NE(ReadFileBytes(LogFilePath()).find(marker + "\r\n"), std::string::npos) << LogFilePath();
}

TEST_F(LogFile, AppendsLinesInOrderInTextMode)
{
    WriteBytes(LogFilePath(), "an earlier run\r\n");
    Log("first %d", 1);
    Log("second");
    EXPECT_EQ(ReadFileBytes(LogFilePath()), "an earlier run\r\nfirst 1\r\nsecond\r\n");
}

// Each kind of conversion the lines of log_lines.h use, through mingw's own formatter.
TEST_F(LogFile, FormatsEveryConversionTheProgramUses)
{
    Log("font '%ls'", L"MS Gothic");
    Log("result=%lld, saved=%d", -9000000000LL, 1);
    Log("GetLastError=%lu", 4000000000UL);
    Log("%ux%u  %d of %dx%d", 1152u, 360u, -3, 16, 4);
    Log("'%s' hr=0x%08lX: %s", "VSMain", 0x80004005UL, "error X3000");
    Log("%zu at %.4f, %.0f and %.1f; 0x%016llx", static_cast<size_t>(3), 320.0 / 148.0, 79.5, 20.65, 0x5EEDULL);
    Log("a dash \xE2\x80\x94 passes");
    EXPECT_EQ(ReadFileBytes(LogFilePath()),
              "font 'MS Gothic'\r\n"
              "result=-9000000000, saved=1\r\n"
              "GetLastError=4000000000\r\n"
              "1152x360  -3 of 16x4\r\n"
              "'VSMain' hr=0x80004005: error X3000\r\n"
              "3 at 2.1622, 80 and 20.6; 0x0000000000005eed\r\n"
              "a dash \xE2\x80\x94 passes\r\n");
}

TEST_F(LogFile, LongLinesAreCutAt2045Characters)
{
    const std::string exact = Pattern("exact:", 2045);
    const std::string longer = Pattern("longer:", 5000);
    Log("%s", exact.c_str());
    Log("%s", longer.c_str());
    Log("next");
    EXPECT_EQ(ReadFileBytes(LogFilePath()),
              exact + "\r\n" + longer.substr(0, 2045) + "\r\n" + "next\r\n");
}

// LogHr's line for `hr` and `what`, as the file stores it.
std::string HrLine(HRESULT hr, const char* what)
{
    return FormatLogText(LOG_ERROR_HRESULT, static_cast<unsigned long>(hr), what) + "\r\n";
}

TEST_F(LogFile, LogHrWritesEightHexDigitsAndReturnsTheCode)
{
    const struct {
        HRESULT hr;
        const char* digits;
    } cases[] = {
        {static_cast<HRESULT>(0x887A0005), "887A0005"},
        {E_FAIL, "80004005"},
        {S_FALSE, "00000001"},
    };
    std::string expected;
    for (const auto& c : cases) {
        EXPECT_EQ(LogHr("Present: device lost", c.hr), c.hr);
        expected += HrLine(c.hr, "Present: device lost");
    }
    const std::string text = ReadFileBytes(LogFilePath());
    EXPECT_EQ(text, expected);
    for (const auto& c : cases)
        EXPECT_NE(text.find(c.digits), std::string::npos) << text;
}

// A stand-in for a COM call: returns the code it is given.
HRESULT Step(HRESULT hr, int) { return hr; }

// Two checked steps; `reached` tells how far the function came before it returned.
bool TwoCheckedSteps(HRESULT first, HRESULT second, int& reached)
{
    reached = 0;
    CHECK_HR(Step(first, 1));
    reached = 1;
    CHECK_HR_AS("the second step", Step(second, 2));
    reached = 2;
    return true;
}

TEST_F(LogFile, CheckHrLogsTheCallsOwnTextAndReturnsFalse)
{
    const struct {
        HRESULT first, second;
        bool result;
        int reached;
        std::string log;
    } cases[] = {
        {S_OK, S_OK, true, 2, ""},
        {S_FALSE, S_FALSE, true, 2, ""}, // success codes other than S_OK pass
        {E_FAIL, S_OK, false, 0, HrLine(E_FAIL, "Step(first, 1)")},
        {S_OK, E_OUTOFMEMORY, false, 1, HrLine(E_OUTOFMEMORY, "the second step")},
    };
    for (const auto& c : cases) {
        DeleteFileA(LogFilePath().c_str());
        int reached = -1;
        EXPECT_EQ(TwoCheckedSteps(c.first, c.second, reached), c.result);
        EXPECT_EQ(reached, c.reached);
        EXPECT_EQ(ReadFileBytes(LogFilePath()), c.log);
    }
    DeleteFileA(LogFilePath().c_str());
    EXPECT_FALSE(SUCCEEDED_OR_LOG(Step(E_POINTER, 3)));
    EXPECT_EQ(ReadFileBytes(LogFilePath()), HrLine(E_POINTER, "Step(E_POINTER, 3)"));
}

TEST_F(LogFile, LockedFileLosesTheLineAndTheProgramGoesOn)
{
    Log("before");
    const std::string path = LogFilePath();
    const std::wstring widePath(path.begin(), path.end());
    HANDLE exclusive = CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    Log("while locked");
    EXPECT_EQ(LogHr("while locked", E_FAIL), E_FAIL);
    CloseHandle(exclusive);
    Log("after");
    EXPECT_EQ(ReadFileBytes(LogFilePath()), "before\r\nafter\r\n");
}

// A user named outside the ANSI code page: the temporary directory holds Cyrillic and Japanese.
TEST(Log, TemporaryDirectoryOfAnyNameGetsTheLogInUtf8)
{
    PrivateTempDirectory temp(L"\u0413\u043B\u0438\u043C\u043C\u0435\u0440_\u30ED\u30B0_");
    ASSERT_EQ(WideTempDirectory(), temp.widePath()) << "GetTempPathW does not follow TMP";
    Log("log: writing into %s", Utf8FromWide(temp.widePath()).c_str());
    EXPECT_EQ(ReadWideFileBytes(temp.widePath() + L"Glimmerfall.log"),
              "log: writing into " + Utf8FromWide(temp.widePath()) + "\r\n");
    EXPECT_NE(Utf8FromWide(temp.widePath()).find("\xD0\x93\xD0\xBB\xD0\xB8\xD0\xBC\xD0\xBC\xD0\xB5\xD1\x80_"
                                                  "\xE3\x83\xAD\xE3\x82\xB0_"),
              std::string::npos);
}

// The file is kept to about a megabyte: a line that finds it larger moves it to
// Glimmerfall.old.log first, replacing an older one, and starts a new file.
TEST(Log, LargeLogIsMovedAsideBeforeTheNextLine)
{
    const long long limit = kLogFileSizeLimit;
    ASSERT_EQ(limit, 1024 * 1024);
    const struct {
        const char* label;
        long long size;             // of the log before the line
        bool oldExists;             // an older Glimmerfall.old.log is there
        bool rotated;
    } cases[] = {
        {"one byte under the limit", limit - 1, false, false},
        {"at the limit", limit, true, false},
        {"one byte past the limit", limit + 1, false, true},
        {"past the limit, an older old log", limit + 1, true, true},
        {"5 GB: only its size is looked at", 5LL * 1024 * 1024 * 1024, true, true},
    };
    for (const auto& c : cases) {
        PrivateTempDirectory temp;
        const std::wstring current = temp.widePath() + L"Glimmerfall.log";
        const std::wstring old = temp.widePath() + L"Glimmerfall.old.log";
        ASSERT_TRUE(MakeFile(current, "the large log\r\n", c.size)) << c.label;
        if (c.oldExists) {
            ASSERT_TRUE(MakeFile(old, "the older log\r\n", 20)) << c.label;
        }

        Log("after");
        if (c.rotated) {
            EXPECT_EQ(ReadWideFileBytes(current), "after\r\n") << c.label;
            EXPECT_EQ(WideFileSize(old), c.size) << c.label;
            EXPECT_EQ(ReadWideFileBytes(old, 15), "the large log\r\n") << c.label;
        } else {
            EXPECT_EQ(WideFileSize(current), c.size + 7) << c.label;
            EXPECT_EQ(WideFileSize(old), c.oldExists ? 20 : -1) << c.label;
        }
    }
}

// A move that cannot be made (the old log's place taken by a directory, or the old log held open
// by another program) leaves every line to the current file.
TEST(Log, FailedMoveStillLogsIntoTheCurrentFile)
{
    const long long size = kLogFileSizeLimit + 1;
    for (bool lockInsteadOfDirectory : {false, true}) {
        PrivateTempDirectory temp;
        const std::wstring current = temp.widePath() + L"Glimmerfall.log";
        const std::wstring old = temp.widePath() + L"Glimmerfall.old.log";
        ASSERT_TRUE(MakeFile(current, "the large log\r\n", size));
        HANDLE locked = INVALID_HANDLE_VALUE;
        if (lockInsteadOfDirectory) {
            ASSERT_TRUE(MakeFile(old, "the older log\r\n", 20));
            locked = CreateFileW(old.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(locked, INVALID_HANDLE_VALUE);
        } else {
            ASSERT_TRUE(CreateDirectoryW(old.c_str(), nullptr));
        }

        Log("first");
        Log("second");
        if (locked != INVALID_HANDLE_VALUE)
            CloseHandle(locked);
        const std::string label = lockInsteadOfDirectory ? "old log locked" : "old log a directory";
        EXPECT_EQ(WideFileSize(current), size + 15) << label;
        const std::string text = ReadWideFileBytes(current);
        EXPECT_EQ(text.substr(text.size() - 15), "first\r\nsecond\r\n") << label;
        if (lockInsteadOfDirectory) {
            EXPECT_EQ(ReadWideFileBytes(old), "the older log\r\nxxxxx") << label;
        }
    }
}

TEST(Log, UnusableTemporaryDirectoryIsSilent)
{
    const std::string cases[] = {
        "C:\\glimmerfall_no_such_directory\\",
        "C:\\" + std::string(300, 'd') + "\\", // longer than GetTempPathA's 260 characters
    };
    for (const std::string& directory : cases) {
        PrivateTempDirectory restoreAfterwards;
        SetEnvironmentVariableA("TMP", directory.c_str());
        SetEnvironmentVariableA("TEMP", directory.c_str());
        Log("nowhere to go");
        EXPECT_EQ(LogHr("nowhere to go", E_FAIL), E_FAIL);
    }
}

// --- the debugger output, seen by a debugger of a child process ---

const char kChildPrefix[] = "log child: ";

TEST(LogChild, WriteLines)
{
    char flag[8];
    if (GetEnvironmentVariableA("GLIMMERFALL_TEST_LOG_CHILD", flag, sizeof flag) == 0)
        GTEST_SKIP() << "runs only as the child process of LogFile.DebuggerReceivesTheSameBytes";
    Log("%sfirst %ls", kChildPrefix, L"wide");
    Log("%s", Pattern(kChildPrefix, 3000).c_str());
    LogHr("log child: step", static_cast<HRESULT>(0x887A0005));
}

// Runs this executable under the debugger API and collects every debug string it sends.
std::string DebugOutputOfChild()
{
    char exePath[MAX_PATH];
    GetModuleFileNameA(nullptr, exePath, MAX_PATH);
    std::string commandLine = "\"" + std::string(exePath) + "\"";
    SetEnvironmentVariableA("GTEST_FILTER", "LogChild.WriteLines");
    SetEnvironmentVariableA("GLIMMERFALL_TEST_LOG_CHILD", "1");
    SetEnvironmentVariableA("GTEST_BRIEF", "1");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(exePath, commandLine.data(), nullptr, nullptr, FALSE,
                                        DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA("GTEST_FILTER", nullptr);
    SetEnvironmentVariableA("GLIMMERFALL_TEST_LOG_CHILD", nullptr);
    SetEnvironmentVariableA("GTEST_BRIEF", nullptr);
    if (!started) {
        ADD_FAILURE() << "CreateProcessA failed, GetLastError=" << GetLastError();
        return "";
    }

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

// Keeps only the lines that contain marker (a debugger may also see the system's own chatter).
std::string LinesContaining(const std::string& text, const std::string& marker)
{
    std::string kept;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (line.find(marker) != std::string::npos)
            kept += line;
        start = end;
    }
    return kept;
}

TEST_F(LogFile, DebuggerReceivesTheSameBytesAsTheFile)
{
    const std::string debugOutput = LinesContaining(DebugOutputOfChild(), kChildPrefix);

    // The file stores each line feed as CR LF; otherwise the bytes are the same.
    const std::string fileText = ReadFileBytes(LogFilePath());
    std::string fileWithoutCr;
    for (size_t i = 0; i < fileText.size(); ++i)
        if (!(fileText[i] == '\r' && i + 1 < fileText.size() && fileText[i + 1] == '\n'))
            fileWithoutCr += fileText[i];

    EXPECT_EQ(fileWithoutCr, std::string(kChildPrefix) + "first wide\n" +
                                 Pattern(kChildPrefix, 2045) + "\n" +
                                 FormatLogText(LOG_ERROR_HRESULT, 0x887A0005UL, "log child: step") + "\n");
    EXPECT_EQ(debugOutput, fileWithoutCr);
}

} // namespace
