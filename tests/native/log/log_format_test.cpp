// log_format_test.cpp - the line the log writes: printf formatting, the 2045-character cut, the
// line feed after the text, and the empty line for a format that cannot be formatted.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <cstring>
#include <string>

#include "log/log_format.h"

namespace {

// Formats through FormatLogLine and returns exactly the bytes of the line it reports.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...)
{
    LogLineBuffer buffer;
    std::memset(buffer, '#', sizeof buffer);
    std::va_list args;
    va_start(args, format);
    const std::size_t length = FormatLogLine(buffer, format, args);
    va_end(args);
    EXPECT_EQ(buffer[length], '\0') << "the line must be terminated right after its line feed";
    return std::string(buffer, length);
}

// The kinds of conversion the lines of log_lines.h use.
TEST(LogFormat, FormatsPrintfConversionsAndAppendsLineFeed)
{
    EXPECT_EQ(Line("%ux%u  %d of %dx%d", 1152u, 360u, 64, 16, 4), "1152x360  64 of 16x4\n");
    EXPECT_EQ(Line("font '%ls'", L"MS Gothic"), "font 'MS Gothic'\n");
    EXPECT_EQ(Line("result=%lld, saved=%d", -1LL, 0), "result=-1, saved=0\n");
    EXPECT_EQ(Line("GetLastError=%lu", 4000000000UL), "GetLastError=4000000000\n");
    EXPECT_EQ(Line("hr=0x%08lX  <- %s", 0x887A0005UL, "Present"), "hr=0x887A0005  <- Present\n");
    EXPECT_EQ(Line("%s", ""), "\n");
}

TEST(LogFormat, PassesUtf8BytesThrough)
{
    EXPECT_EQ(Line("a dash \xE2\x80\x94 passes"), "a dash \xE2\x80\x94 passes\n");
}

TEST(LogFormat, WideTextBecomesUtf8)
{
    // wchar_t holds UTF-16 on Windows and UTF-32 here: the pairs below are what Windows passes.
    const struct {
        std::wstring wide;
        std::string utf8;
        const char* label;
    } cases[] = {
        {L"C:\\Temp\\", "C:\\Temp\\", "ASCII"},
        {L"\u00E9", "\xC3\xA9", "two bytes"},
        // Where each length of sequence begins and ends.
        {std::wstring{wchar_t(0x7F)}, "\x7F", "U+007F, the last of one byte"},
        {std::wstring{wchar_t(0x80)}, "\xC2\x80", "U+0080, the first of two"},
        {std::wstring{wchar_t(0x7FF)}, "\xDF\xBF", "U+07FF, the last of two"},
        {std::wstring{wchar_t(0x800)}, "\xE0\xA0\x80", "U+0800, the first of three"},
        {std::wstring{wchar_t(0xFFFF)}, "\xEF\xBF\xBF", "U+FFFF, the last of three"},
        {std::wstring{wchar_t(0xD800), wchar_t(0xDC00)}, "\xF0\x90\x80\x80", "U+10000, the first of four"},
        {std::wstring{wchar_t(0xDBFF), wchar_t(0xDFFF)}, "\xF4\x8F\xBF\xBF", "U+10FFFF, the last of four"},
        {L"\u0413\u043B\u0438\u043C\u043C\u0435\u0440_\u30ED\u30B0",
         "\xD0\x93\xD0\xBB\xD0\xB8\xD0\xBC\xD0\xBC\xD0\xB5\xD1\x80_\xE3\x83\xAD\xE3\x82\xB0",
         "Cyrillic and Japanese"},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80", "a surrogate pair"},
        {std::wstring{wchar_t(0xD83D), L'a'}, "\xEF\xBF\xBD" "a", "a high surrogate alone"},
        {std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD", "the pair reversed"},
        {std::wstring{wchar_t(0xD83D)}, "\xEF\xBF\xBD", "a high surrogate at the end"},
        {std::wstring(1, L'\0') + L"a", std::string(1, '\0') + "a", "a zero stays"},
        {L"", "", "empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8FromWide(c.wide), c.utf8) << c.label;
}

TEST(LogFormat, CutsAtTheLimitAndKeepsTheLineFeed)
{
    struct Case {
        std::size_t messageLength;
        std::size_t keptLength;
    };
    const Case cases[] = {
        {kLogMaxTextLength - 1, kLogMaxTextLength - 1},
        {kLogMaxTextLength, kLogMaxTextLength},
        {kLogMaxTextLength + 1, kLogMaxTextLength},
        {kLogLineBufferSize, kLogMaxTextLength},
        {10000, kLogMaxTextLength},
    };
    ASSERT_EQ(kLogMaxTextLength, 2045u);
    for (const Case& c : cases) {
        // A distinct character at every position shows that the kept text is the message's start.
        std::string message(c.messageLength, ' ');
        for (std::size_t i = 0; i < message.size(); ++i)
            message[i] = static_cast<char>('a' + i % 26);

        const std::string line = Line("%s", message.c_str());
        EXPECT_EQ(line, message.substr(0, c.keptLength) + "\n") << "message length " << c.messageLength;
    }
}

TEST(LogFormat, UnformattableMessageGivesAnEmptyLine)
{
    // In the "C" locale a wide character outside ASCII cannot be converted: the formatter reports
    // an error, and whatever it left in the buffer must not reach the line.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(Line("before %ls after", L"\u30A2"), "\n");
}

// A line that code builds from a constant is formatted whole: nothing is cut (the log cuts what it
// writes) and nothing is added; a format that cannot be formatted gives no text.
TEST(LogFormat, FormatLogTextFormatsTheWholeText)
{
    std::string longWord(3 * kLogLineBufferSize, ' ');
    for (std::size_t i = 0; i < longWord.size(); ++i)
        longWord[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(FormatLogText("%zu units: %s.", longWord.size(), longWord.c_str()),
              std::to_string(longWord.size()) + " units: " + longWord + ".");
    EXPECT_EQ(FormatLogText("%lld, %u and '%s'", -9000000000LL, 4000000000u, ""), "-9000000000, 4000000000 and ''");
    EXPECT_EQ(FormatLogText("%s", ""), "");

    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(FormatLogText("before %ls after", L"\u30A2"), "");
}

} // namespace
