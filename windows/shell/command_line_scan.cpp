// command_line_scan.cpp - the scan of the program's arguments (see command_line_scan.h).
#include "command_line_scan.h"

#include <cwctype>
#include <limits>

namespace {

// The digits of a decimal number after its white space and sign, saturated at limit.
struct DecimalText {
    bool negative = false;
    uint64_t magnitude = 0;
    bool overflowed = false;
};

DecimalText ReadDecimal(const std::wstring& text, uint64_t limit)
{
    DecimalText result;
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<std::wint_t>(text[i])))
        ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        result.negative = text[i] == L'-';
        ++i;
    }
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - L'0');
        if (result.overflowed || result.magnitude > (limit - digit) / 10) {
            result.overflowed = true;
            result.magnitude = limit;
        } else {
            result.magnitude = result.magnitude * 10 + digit;
        }
    }
    return result;
}

std::wstring LowerCase(const std::wstring& text)
{
    std::wstring lower(text);
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
    return lower;
}

bool IsSwitchPrefix(wchar_t c) { return c == L'/' || c == L'-'; }

} // namespace

uint64_t ReadHandleNumber(const std::wstring& text)
{
    const DecimalText number = ReadDecimal(text, std::numeric_limits<uint64_t>::max());
    if (number.overflowed)
        return std::numeric_limits<uint64_t>::max();
    return number.negative ? 0 - number.magnitude : number.magnitude;
}

int32_t ReadScreenshotNumber(const std::wstring& text)
{
    // The magnitude of INT32_MIN is one more than INT32_MAX: saturate each sign at its own limit.
    constexpr uint64_t kMaxPositive = std::numeric_limits<int32_t>::max();
    const DecimalText number = ReadDecimal(text, kMaxPositive + 1);
    if (!number.negative)
        return static_cast<int32_t>(number.magnitude > kMaxPositive ? kMaxPositive : number.magnitude);
    return static_cast<int32_t>(-static_cast<int64_t>(number.magnitude));
}

CommandLineScan ScanCommandLine(const std::vector<std::wstring>& arguments,
                                ScreenshotParameters& screenshot)
{
    CommandLineScan scan;
    const std::size_t count = arguments.size();
    std::size_t next = 0;

    while (next < count) {
        const std::wstring& argument = arguments[next++];
        if (argument.size() < 2 || !IsSwitchPrefix(argument[0]))
            continue;

        const std::wstring lower = LowerCase(argument);
        if (lower == L"/shot" || lower == L"-shot") {
            scan.mode = RunMode::Screenshot;
            // The path is taken whatever it looks like, even "/s".
            if (next < count)
                screenshot.path = arguments[next++];
            // Then frames, width, height, each only while the next argument reads as positive;
            // the first one that does not is scanned again as an ordinary argument.
            for (int32_t* number : {&screenshot.frames, &screenshot.width, &screenshot.height}) {
                if (next >= count)
                    break;
                const int32_t value = ReadScreenshotNumber(arguments[next]);
                if (value <= 0)
                    break;
                *number = value;
                ++next;
            }
            continue;
        }

        const std::wstring tail = argument.substr(2);
        const bool tailHasColon = !tail.empty() && tail[0] == L':';
        switch (lower[1]) {
        case L's':
            scan.mode = RunMode::Saver;
            break;
        case L'w':
            scan.mode = RunMode::Windowed;
            break;
        case L'c':
            scan.mode = RunMode::Config;
            if (tailHasColon)
                scan.hostWindow = ReadHandleNumber(tail.substr(1));
            break;
        case L'p': {
            scan.mode = RunMode::Preview;
            std::wstring handleText = tailHasColon ? tail.substr(1) : tail;
            // "/p 1234": the handle is the next argument, consumed whatever it looks like.
            if (handleText.empty() && next < count)
                handleText = arguments[next++];
            scan.hostWindow = ReadHandleNumber(handleText);
            break;
        }
        default:
            break;
        }
    }
    return scan;
}
