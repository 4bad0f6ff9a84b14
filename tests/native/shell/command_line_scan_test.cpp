// command_line_scan_test.cpp - the scan of the program's arguments: switches, the preview and
// dialog handles, the screenshot form, and the reading of handle and screenshot numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "log/log_format.h"
#include "log/log_lines.h"
#include "shell/command_line_scan.h"

namespace {

// The line for arguments ignored (each already in its quotes) while `mode` runs.
std::string IgnoredLine(const std::string& quoted, const char* mode)
{
    return FormatLogText(LOG_COMMAND_LINE_IGNORED, quoted.c_str(), mode);
}

constexpr uint64_t kMaxHandle = UINT64_MAX;

std::vector<std::wstring> SplitOnBlanks(const std::wstring& text)
{
    std::wistringstream stream(text);
    std::vector<std::wstring> words;
    for (std::wstring word; stream >> word;)
        words.push_back(word);
    return words;
}

struct ScanCase {
    const wchar_t* arguments; // separated by blanks
    RunMode mode;
    uint64_t hostWindow;
    const wchar_t* path = L"shot.png";
    int32_t frames = 150;
    int32_t width = 1280;
    int32_t height = 720;
};

void ExpectScan(const std::vector<std::wstring>& arguments, const ScanCase& expected,
                const std::string& label)
{
    ScreenshotParameters screenshot;
    const CommandLineScan scan = ScanCommandLine(arguments, screenshot);
    EXPECT_EQ(static_cast<int>(scan.mode), static_cast<int>(expected.mode)) << label;
    EXPECT_EQ(scan.hostWindow, expected.hostWindow) << label;
    EXPECT_EQ(screenshot.path, expected.path) << label;
    EXPECT_EQ(screenshot.frames, expected.frames) << label;
    EXPECT_EQ(screenshot.width, expected.width) << label;
    EXPECT_EQ(screenshot.height, expected.height) << label;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(CommandLineScan, SwitchesAndHandles)
{
    using M = RunMode;
    const ScanCase cases[] = {
        {L"", M::Config, 0},
        {L"/c", M::Config, 0},
        {L"/c:1234", M::Config, 1234},
        {L"/C:1234", M::Config, 1234},
        {L"-c:0", M::Config, 0},
        {L"/c 1234", M::Config, 0},
        {L"/p 1234", M::Preview, 1234},
        {L"/p:1234", M::Preview, 1234},
        {L"/p1234", M::Preview, 1234},
        {L"/p: 1234", M::Preview, 1234},
        {L"-P 1234", M::Preview, 1234},
        {L"/p", M::Preview, 0},
        {L"/preview 1234", M::Preview, 0},
        {L"/p /s", M::Preview, 0},
        {L"/p 5 /c", M::Config, 5},
        {L"/c:5 /p", M::Preview, 0},
        {L"/p 5 /c:7", M::Config, 7},
        {L"/c:7 /p 5 /s", M::Saver, 5},
        {L"/s /w", M::Windowed, 0},
        {L"/w /s", M::Saver, 0},
        {L"/a", M::Config, 0},
        {L"/x", M::Config, 0},
        {L"-", M::Config, 0},
        {L"/", M::Config, 0},
        {L"hello /s", M::Saver, 0},
        {L"s /w", M::Windowed, 0},
        {L"/s /S -s /save /s:1 /screen", M::Saver, 0},
        {L"/shots", M::Saver, 0},
        {L"/p 0x1A", M::Preview, 0},
        {L"/p 12abc", M::Preview, 12},
    };
    for (const ScanCase& c : cases)
        ExpectScan(SplitOnBlanks(c.arguments), c, Narrow(c.arguments));
}

TEST(CommandLineScan, ScreenshotForm)
{
    using M = RunMode;
    const ScanCase cases[] = {
        {L"/shot", M::Screenshot, 0},
        {L"/SHOT", M::Screenshot, 0},
        {L"-Shot", M::Screenshot, 0},
        {L"/shot out.png 30 640 480", M::Screenshot, 0, L"out.png", 30, 640, 480},
        {L"/shot out.png 30 x 480", M::Screenshot, 0, L"out.png", 30},
        {L"/shot out.png 0 640", M::Screenshot, 0, L"out.png"},
        {L"/shot out.png -5 640", M::Screenshot, 0, L"out.png"},
        {L"/shot 12 34", M::Screenshot, 0, L"12", 34},
        {L"/shot /s", M::Screenshot, 0, L"/s"},
        {L"/shot out.png /s", M::Saver, 0, L"out.png"},
        {L"/shot out.png 30 /p 9", M::Preview, 9, L"out.png", 30},
        {L"/shot out.png 30 640 480 1000", M::Screenshot, 0, L"out.png", 30, 640, 480},
        {L"/shot out.png 12abc", M::Screenshot, 0, L"out.png", 12},
        {L"/shot out.png 99999999999 +640", M::Screenshot, 0, L"out.png", INT32_MAX, 640},
        {L"/p 5 /shot a.png", M::Screenshot, 5, L"a.png"},
        {L"/shot a.png /shot", M::Screenshot, 0, L"a.png"},
    };
    for (const ScanCase& c : cases)
        ExpectScan(SplitOnBlanks(c.arguments), c, Narrow(c.arguments));
}

TEST(CommandLineScan, ArgumentsAreTakenAsTheyCome)
{
    // Empty arguments, blanks inside an argument and the screenshot form's verbatim path, which
    // only a real command-line split can produce.
    ExpectScan({L"", L"/p", L""}, {L"", RunMode::Preview, 0}, "/p followed by an empty argument");
    ExpectScan({L"/shot", L"C:\\my shots\\a b.png", L" 30"},
               {L"", RunMode::Screenshot, 0, L"C:\\my shots\\a b.png", 30}, "path with blanks");
    ExpectScan({L"/shot", L""}, {L"", RunMode::Screenshot, 0, L""}, "empty path");
    ExpectScan({L"/p", L" \t+77 "}, {L"", RunMode::Preview, 77}, "handle with white space");
}

TEST(CommandLineScan, ScanStartsFromTheCallersParameters)
{
    ScreenshotParameters screenshot{L"earlier.png", 1, 2, 3};
    ScanCommandLine({L"/s"}, screenshot);
    EXPECT_EQ(screenshot.path, L"earlier.png");
    EXPECT_EQ(screenshot.frames, 1);

    ScanCommandLine({L"/shot", L"new.png", L"7"}, screenshot);
    EXPECT_EQ(screenshot.path, L"new.png");
    EXPECT_EQ(screenshot.frames, 7);
    EXPECT_EQ(screenshot.width, 2);
    EXPECT_EQ(screenshot.height, 3);
}

// What the scan did not use, as the log line names it. The outcomes themselves are pinned above.
TEST(CommandLineScan, IgnoredArgumentsAreNamedWithWhatRuns)
{
    const struct {
        const wchar_t* arguments; // separated by blanks
        std::string line;         // "" when nothing is ignored
    } cases[] = {
        {L"", ""},
        {L"/s", ""},
        {L"/p 1234", ""},
        {L"/c:1234", ""},
        {L"/shot out.png 30 640 480", ""},
        {L"/p /s", ""},                      // "/s" is the preview's handle
        {L"/shot /s", ""},                   // and here the screenshot's path
        {L"/p 5 /c", ""},                    // the dialog is owned by the preview's window 5
        {L"/shot a.png /shot", ""},          // the second /shot keeps the first one's path
        {L"/shot out.png 0 640", IgnoredLine(R"("0" "640")", "/shot")},
        {L"/shot out.png 30 640 480 /s extra",
         IgnoredLine(R"("/shot" "out.png" "30" "640" "480" "extra")", "/s")},
        {L"/shot out.png 30 640 480 1000", IgnoredLine(R"("1000")", "/shot")},
        {L"/s extra words", IgnoredLine(R"("extra" "words")", "/s")},
        {L"hello /s", IgnoredLine(R"("hello")", "/s")},
        {L"/c 1234", IgnoredLine(R"("1234")", "/c")},
        {L"/a /x", IgnoredLine(R"("/a" "/x")", "/c")},
        {L"- /", IgnoredLine(R"("-" "/")", "/c")},
        {L"/s /w", IgnoredLine(R"("/s")", "/w")},
        {L"/c:7 /p 5 /s", IgnoredLine(R"("/c:7" "/p" "5")", "/s")},
        {L"/c:5 /p", IgnoredLine(R"("/c:5")", "/p")},
        {L"/p 5 /shot a.png", IgnoredLine(R"("/p" "5")", "/shot")},
        {L"/shot out.png 30 /p 9", IgnoredLine(R"("/shot" "out.png" "30")", "/p")},
        {L"/preview 1234", IgnoredLine(R"("1234")", "/p")},
    };
    for (const auto& c : cases) {
        const std::vector<std::wstring> arguments = SplitOnBlanks(c.arguments);
        ScreenshotParameters screenshot;
        const CommandLineScan scan = ScanCommandLine(arguments, screenshot);
        EXPECT_EQ(DescribeIgnoredArguments(arguments, scan), c.line) << Narrow(c.arguments);
    }
}

TEST(CommandLineScan, IgnoredArgumentsAreShownAsTheyCame)
{
    // Empty and blank-holding arguments stay recognisable in their quotes; text outside ASCII
    // reaches the line as UTF-8; a very long argument is cut to its first 80 characters.
    const std::wstring longWord(20000, L'x');
    const struct {
        std::vector<std::wstring> arguments;
        std::string line;
    } cases[] = {
        {{L"", L"/s", L"two words"}, IgnoredLine(R"("" "two words")", "/s")},
        {{L"/s", L"\u0413\u043B\u0438\u043C_\u30ED\u30B0"},
         IgnoredLine("\"\xD0\x93\xD0\xBB\xD0\xB8\xD0\xBC_\xE3\x83\xAD\xE3\x82\xB0\"", "/s")},
        {{L"/s", longWord}, IgnoredLine("\"" + std::string(80, 'x') + "\xE2\x80\xA6\"", "/s")},
    };
    for (const auto& c : cases) {
        ScreenshotParameters screenshot;
        const CommandLineScan scan = ScanCommandLine(c.arguments, screenshot);
        EXPECT_EQ(DescribeIgnoredArguments(c.arguments, scan), c.line);
    }
}

TEST(CommandLineScan, ReadHandleNumber)
{
    const struct {
        const wchar_t* text;
        uint64_t value;
    } cases[] = {
        {L"1234", 1234},
        {L"  1234", 1234},
        {L"+1234", 1234},
        {L"-1", kMaxHandle},            // a minus wraps, as strtoull reads it
        {L"-5", kMaxHandle - 4},
        {L"+-5", 0},                    // only one sign
        {L"- 5", 0},
        {L"", 0},
        {L"abc", 0},
        {L"0x1A", 0},
        {L"12abc", 12},
        {L"18446744073709551614", kMaxHandle - 1}, // one step inside the limit: no saturation yet
        {L"18446744073709551615", kMaxHandle},
        {L"18446744073709551616", kMaxHandle},
        {L"99999999999999999999999999", kMaxHandle},
        {L"-99999999999999999999999999", kMaxHandle},
        {L"4294967296", 4294967296ULL},  // more than 32 bits survive
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadHandleNumber(c.text), c.value) << Narrow(c.text);
}

TEST(CommandLineScan, ReadScreenshotNumber)
{
    const struct {
        const wchar_t* text;
        int32_t value;
    } cases[] = {
        {L"30", 30},
        {L" 30", 30},
        {L"+30", 30},
        {L"-5", -5},
        {L"abc", 0},
        {L"12abc", 12},
        {L"2147483647", INT32_MAX},
        {L"2147483648", INT32_MAX},
        {L"99999999999999999999", INT32_MAX},
        {L"2147483646", INT32_MAX - 1},  // one step inside each limit: no saturation yet
        {L"-2147483647", INT32_MIN + 1},
        {L"-2147483648", INT32_MIN},
        {L"-2147483649", INT32_MIN},
        {L"-99999999999999999999", INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadScreenshotNumber(c.text), c.value) << Narrow(c.text);
}

} // namespace
