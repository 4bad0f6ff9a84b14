// command_line_test.cpp - ParseCommandLine on real process command lines, and what /c runs when its
// dialog cannot be shown.
//
// The test starts this same executable again with the command line under test. In the child, the
// environment selects the one test CommandLineChild.Report (through GTEST_FILTER), which calls
// ParseCommandLine and writes what it produced to a report file that the parent then reads.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "log_file.h"
#include "settings/config_dialog.h"
#include "shell/command_line.h"

namespace {

const wchar_t kReportVariable[] = L"GLIMMERFALL_TEST_PARSE_REPORT";

std::wstring Environment(const wchar_t* name)
{
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

// What the child's ParseCommandLine produced, one item per line.
std::wstring Report(const CommandLine& parsed)
{
    const ScreenshotParameters& shot = parsed.screenshot;
    return std::to_wstring(static_cast<int>(parsed.mode)) + L"\n" +
           std::to_wstring(reinterpret_cast<uintptr_t>(parsed.hostWindow)) + L"\n" + shot.path + L"\n" +
           std::to_wstring(shot.frames) + L"\n" + std::to_wstring(shot.width) + L"\n" +
           std::to_wstring(shot.height);
}

TEST(CommandLineChild, Report)
{
    const std::wstring reportPath = Environment(kReportVariable);
    if (reportPath.empty())
        GTEST_SKIP() << "runs only as the child process of CommandLine.ParsesRealProcessArguments";

    const std::wstring report = Report(ParseCommandLine());
    FILE* file = _wfopen(reportPath.c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    fwrite(report.data(), sizeof(wchar_t), report.size(), file);
    fclose(file);
}

std::wstring ReadWideFile(const std::wstring& path)
{
    std::wstring text;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return text;
    wchar_t buffer[256];
    for (size_t n; (n = fread(buffer, sizeof(wchar_t), 256, file)) > 0;)
        text.append(buffer, n);
    fclose(file);
    return text;
}

// Runs this executable with arguments after its quoted path; returns the child's report.
std::wstring ParseInChild(const std::wstring& arguments)
{
    wchar_t exePath[MAX_PATH];
    GetModuleFileNameW(nullptr, exePath, MAX_PATH);
    wchar_t tempDir[MAX_PATH];
    GetTempPathW(MAX_PATH, tempDir);
    const std::wstring reportPath = std::wstring(tempDir) + L"glimmerfall_parse_report_" +
                                    std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(reportPath.c_str());

    // The child inherits this environment.
    SetEnvironmentVariableW(kReportVariable, reportPath.c_str());
    SetEnvironmentVariableW(L"GTEST_FILTER", L"CommandLineChild.Report");
    SetEnvironmentVariableW(L"GTEST_BRIEF", L"1");
    std::wstring commandLine = L"\"" + std::wstring(exePath) + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(exePath, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(kReportVariable, nullptr);
    SetEnvironmentVariableW(L"GTEST_FILTER", nullptr);
    SetEnvironmentVariableW(L"GTEST_BRIEF", nullptr);
    if (!started) {
        ADD_FAILURE() << "CreateProcessW failed, GetLastError=" << GetLastError();
        return L"";
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(exitCode, 0u) << "the child failed";

    const std::wstring report = ReadWideFile(reportPath);
    DeleteFileW(reportPath.c_str());
    return report;
}

std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text)
        narrow += c < 128 ? static_cast<char>(c) : '?';
    return narrow;
}

TEST(CommandLine, ParsesRealProcessArguments)
{
    const std::wstring longHandle = L"/p " + std::wstring(20000, L'9');
    const struct {
        std::wstring arguments;
        std::wstring report; // mode, host window, path, frames, width, height
    } cases[] = {
        {L"", L"0\n0\nshot.png\n150\n1280\n720"},
        {L"\"/S\"", L"1\n0\nshot.png\n150\n1280\n720"},
        {L"/p 1234", L"2\n1234\nshot.png\n150\n1280\n720"},
        {L"/p \"  42\"", L"2\n42\nshot.png\n150\n1280\n720"},
        {L"/p \"\" /s", L"1\n0\nshot.png\n150\n1280\n720"},
        {L"/c:5678", L"0\n5678\nshot.png\n150\n1280\n720"},
        {longHandle, L"2\n18446744073709551615\nshot.png\n150\n1280\n720"},
        {L"-Shot out.png 30", L"4\n0\nout.png\n30\n1280\n720"},
        {L"/shot \"C:\\my shots\\out file.png\" 30 640 480",
         L"4\n0\nC:\\my shots\\out file.png\n30\n640\n480"},
        {L"/shot \"say \\\"cheese\\\".png\" 5", L"4\n0\nsay \"cheese\".png\n5\n1280\n720"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(ParseInChild(c.arguments)), Narrow(c.report))
            << "arguments: " << Narrow(c.arguments.substr(0, 80));
}

// What the scan leaves unused reaches the log as one UTF-8 line; what runs stays as it was.
TEST(CommandLine, LogsTheArgumentsItIgnored)
{
    const LogTail log;
    EXPECT_EQ(Narrow(ParseInChild(L"/shot out.png 0 640 \"\u0413\u043B \u30ED\"")),
              "4\n0\nout.png\n150\n1280\n720");
    const std::string line =
        FormatLogText(LOG_COMMAND_LINE_IGNORED, "\"0\" \"640\" \"\xD0\x93\xD0\xBB \xE3\x83\xAD\"", "/shot") + "\r\n";
    EXPECT_NE(log.Text().find(line), std::string::npos) << log.Text();

    const LogTail quiet;
    ParseInChild(L"/p 1234");
    EXPECT_EQ(quiet.Text().find(LogLineStart(LOG_COMMAND_LINE_IGNORED)), std::string::npos) << quiet.Text();
}

// What /c runs when the dialog cannot be made at all (here: this executable holds no dialog
// resource): the reason is logged and the caller hears that nothing was shown, so the program can
// exit with a failure. A handle of no window is dropped first, with its own line.
TEST(ConfigModeRun, DialogThatCannotBeMadeIsReportedAsNotShown)
{
    const LogTail log;
    Settings settings;
    bool shown = true;
    EXPECT_FALSE(RunConfigDialog(GetModuleHandleW(nullptr), reinterpret_cast<HWND>(static_cast<intptr_t>(-1)),
                                 &settings, &shown));
    EXPECT_FALSE(shown);
    const std::string text = log.Text();
    EXPECT_NE(text.find(FormatLogText(LOG_CONFIG_OWNER_NOT_A_WINDOW, 0xffffffffffffffffULL) + "\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(LogLineStart(LOG_CONFIG_DIALOG_FAILED)), std::string::npos) << text;
    EXPECT_EQ(text.find(LogLineStart(LOG_CONFIG_DIALOG_CLOSED)), std::string::npos) << text;
}

} // namespace
