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

// Points TMP and TEMP at a fresh directory for the duration of one test.
class PrivateTempDirectory {
public:
    PrivateTempDirectory()
    {
        static int serial = 0;
        saveVariable("TMP", savedTmp_, hadTmp_);
        saveVariable("TEMP", savedTemp_, hadTemp_);
        directory_ = TempDirectory() + "glimmerfall_log_test_" +
                     std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial) + "\\";
        CreateDirectoryA(directory_.c_str(), nullptr);
        SetEnvironmentVariableA("TMP", directory_.c_str());
        SetEnvironmentVariableA("TEMP", directory_.c_str());
    }
    ~PrivateTempDirectory()
    {
        SetEnvironmentVariableA("TMP", hadTmp_ ? savedTmp_.c_str() : nullptr);
        SetEnvironmentVariableA("TEMP", hadTemp_ ? savedTemp_.c_str() : nullptr);
        DeleteFileA((directory_ + "Glimmerfall.log").c_str());
        RemoveDirectoryA(directory_.c_str());
    }
    const std::string& path() const { return directory_; }

private:
    static void saveVariable(const char* name, std::string& value, bool& present)
    {
        char buffer[32768];
        const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
        present = length > 0 && length < sizeof buffer;
        value = present ? std::string(buffer, length) : std::string();
    }

    std::string directory_;
    std::string savedTmp_, savedTemp_;
    bool hadTmp_ = false, hadTemp_ = false;
};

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

TEST_F(LogFile, FormatsEveryConversionTheProgramUses)
{
    Log("atlas: using font '%ls'", L"MS Gothic");
    Log("config: dialog closed (result=%lld, saved=%d)", -9000000000LL, 1);
    Log("config: DialogBoxParam FAILED, GetLastError=%lu", 4000000000UL);
    Log("atlas built: %ux%u  %d glyphs  (%dx%d cells)", 1152u, 360u, -3, 16, 4);
    Log("shader '%s' compile failed hr=0x%08lX: %s", "VSMain", 0x80004005UL, "error X3000");
    Log("overlay (FPS) unavailable \xE2\x80\x94 continuing without it");
    EXPECT_EQ(ReadFileBytes(LogFilePath()),
              "atlas: using font 'MS Gothic'\r\n"
              "config: dialog closed (result=-9000000000, saved=1)\r\n"
              "config: DialogBoxParam FAILED, GetLastError=4000000000\r\n"
              "atlas built: 1152x360  -3 glyphs  (16x4 cells)\r\n"
              "shader 'VSMain' compile failed hr=0x80004005: error X3000\r\n"
              "overlay (FPS) unavailable \xE2\x80\x94 continuing without it\r\n");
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

TEST_F(LogFile, LogHrWritesEightHexDigitsAndReturnsTheCode)
{
    const struct {
        HRESULT hr;
        const char* line;
    } cases[] = {
        {static_cast<HRESULT>(0x887A0005), "ERROR hr=0x887A0005  <- Present: device lost\r\n"},
        {E_FAIL, "ERROR hr=0x80004005  <- Present: device lost\r\n"},
        {S_FALSE, "ERROR hr=0x00000001  <- Present: device lost\r\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        EXPECT_EQ(LogHr("Present: device lost", c.hr), c.hr);
        expected += c.line;
    }
    EXPECT_EQ(ReadFileBytes(LogFilePath()), expected);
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
        const char* log;
    } cases[] = {
        {S_OK, S_OK, true, 2, ""},
        {S_FALSE, S_FALSE, true, 2, ""}, // success codes other than S_OK pass
        {E_FAIL, S_OK, false, 0, "ERROR hr=0x80004005  <- Step(first, 1)\r\n"},
        {S_OK, E_OUTOFMEMORY, false, 1, "ERROR hr=0x8007000E  <- the second step\r\n"},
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
    EXPECT_EQ(ReadFileBytes(LogFilePath()), "ERROR hr=0x80004003  <- Step(E_POINTER, 3)\r\n");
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
                                 "ERROR hr=0x887A0005  <- log child: step\n");
    EXPECT_EQ(debugOutput, fileWithoutCr);
}

} // namespace
