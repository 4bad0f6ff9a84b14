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
#include "log_test_support.h"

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
    if (!IsLogChild())
        GTEST_SKIP() << "runs only as the child process of LogFile.DebuggerReceivesTheSameBytes";
    Log("%sfirst %ls", kChildPrefix, L"wide");
    Log("%s", Pattern(kChildPrefix, 3000).c_str());
    LogHr("log child: step", static_cast<HRESULT>(0x887A0005));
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
    const std::string debugOutput = LinesContaining(DebugOutputOfChild("LogChild.WriteLines"), kChildPrefix);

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
