// command_line_fuzz.cpp - the scan of the program's arguments with arbitrary argument vectors.
//
// The input is little-endian UTF-16; a zero unit ends an argument (a real argument never holds
// one). Invariants, besides no undefined behaviour:
//   - the run mode is one of the five modes;
//   - the screenshot parameters stay as they were unless "/shot" is among the arguments, and its
//     numbers are always positive;
//   - the ignored arguments are listed once each, in order, and only those that exist; the log
//     line names them exactly when there are any;
//   - the two number readers agree with the C library's wcstoull and (saturated to 32 bits)
//     wcstoll on every argument, as their contracts promise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <string>
#include <vector>

#include "shell/command_line_scan.h"

namespace {

[[noreturn]] void Broken(const char* invariant, long long detail)
{
    std::fprintf(stderr, "invariant broken: %s (%lld)\n", invariant, detail);
    std::abort();
}

std::vector<std::wstring> SplitArguments(const uint8_t* data, std::size_t size)
{
    std::vector<std::wstring> arguments(1);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const wchar_t unit = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(unit);
    }
    return arguments;
}

int32_t ReferenceScreenshotNumber(const std::wstring& text)
{
    const long long value = std::wcstoll(text.c_str(), nullptr, 10);
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::vector<std::wstring> arguments = SplitArguments(data, size);

    const ScreenshotParameters before;
    ScreenshotParameters screenshot;
    const CommandLineScan scan = ScanCommandLine(arguments, screenshot);

    const int32_t mode = static_cast<int32_t>(scan.mode);
    if (mode < static_cast<int32_t>(RunMode::Config) || mode > static_cast<int32_t>(RunMode::Screenshot))
        Broken("run mode is one of the five", mode);
    bool shotSeen = false;
    for (const std::wstring& argument : arguments) {
        std::wstring lower(argument);
        for (wchar_t& c : lower)
            c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
        shotSeen = shotSeen || lower == L"/shot" || lower == L"-shot";
    }
    if (!shotSeen &&
        (screenshot.path != before.path || screenshot.frames != before.frames ||
         screenshot.width != before.width || screenshot.height != before.height))
        Broken("screenshot parameters change only with /shot", mode);
    for (int32_t number : {screenshot.frames, screenshot.width, screenshot.height})
        if (number < 1)
            Broken("screenshot numbers are positive", number);

    for (std::size_t i = 0; i < scan.ignored.size(); ++i)
        if (scan.ignored[i] >= arguments.size() || (i > 0 && scan.ignored[i] <= scan.ignored[i - 1]))
            Broken("ignored arguments exist, in order, once each", static_cast<long long>(scan.ignored[i]));
    if (DescribeIgnoredArguments(arguments, scan).empty() != scan.ignored.empty())
        Broken("the log line names the ignored arguments when there are any",
               static_cast<long long>(scan.ignored.size()));

    for (const std::wstring& argument : arguments) {
        const unsigned long long expected = std::wcstoull(argument.c_str(), nullptr, 10);
        if (ReadHandleNumber(argument) != expected)
            Broken("ReadHandleNumber reads like wcstoull", static_cast<long long>(expected));
        const int32_t expectedNumber = ReferenceScreenshotNumber(argument);
        if (ReadScreenshotNumber(argument) != expectedNumber)
            Broken("ReadScreenshotNumber reads like wcstoll, saturated", expectedNumber);
    }
    return 0;
}
