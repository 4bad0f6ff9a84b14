// command_line_scan.cpp - the scan of the program's arguments (see command_line_scan.h).
#include "command_line_scan.h"

#include <cwctype>
#include <iterator>
#include <limits>

#include "core/gfutf16.h"
#include "log/log_format.h"
#include "log/log_lines.h"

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

// Which switch set each part of the outcome: the index of its argument, or kNoSwitch.
constexpr std::size_t kNoSwitch = std::numeric_limits<std::size_t>::max();
struct OutcomeSources {
    std::size_t mode = kNoSwitch;
    std::size_t hostWindow = kNoSwitch;
    std::size_t shot[4] = {kNoSwitch, kNoSwitch, kNoSwitch, kNoSwitch}; // path, frames, width, height
};

// The arguments outside every switch that the final mode depends on. owner[i] is the switch
// argument i belongs to (itself for a switch, kNoSwitch for a stray word).
std::vector<std::size_t> IgnoredArguments(const std::vector<std::size_t>& owner, RunMode mode,
                                          const OutcomeSources& sources)
{
    std::vector<std::size_t> used = {sources.mode};
    if (mode == RunMode::Config || mode == RunMode::Preview)
        used.push_back(sources.hostWindow);
    if (mode == RunMode::Screenshot)
        used.insert(used.end(), std::begin(sources.shot), std::end(sources.shot));

    std::vector<std::size_t> ignored;
    for (std::size_t i = 0; i < owner.size(); ++i) {
        bool plays = false;
        for (std::size_t source : used)
            plays = plays || (owner[i] != kNoSwitch && owner[i] == source);
        if (!plays)
            ignored.push_back(i);
    }
    return ignored;
}

// Enough of an argument to recognise it in a log line.
constexpr std::size_t kShownArgumentLength = 80;

std::string ShownArgument(const std::wstring& argument)
{
    if (argument.size() <= kShownArgumentLength)
        return Utf8FromWide(argument);
    std::size_t kept = kShownArgumentLength;
    if (gf_is_high_surrogate(static_cast<uint32_t>(argument[kept - 1])))
        --kept; // not half a character
    return Utf8FromWide(argument.substr(0, kept)) + "\xE2\x80\xA6";
}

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
    std::vector<std::size_t> owner(count, kNoSwitch);
    OutcomeSources sources;

    while (next < count) {
        const std::size_t at = next;
        const std::wstring& argument = arguments[next++];
        if (argument.size() < 2 || !IsSwitchPrefix(argument[0]))
            continue;
        owner[at] = at;

        const std::wstring lower = LowerCase(argument);
        if (lower == L"/shot" || lower == L"-shot") {
            scan.mode = RunMode::Screenshot;
            sources.mode = at;
            // The path is taken whatever it looks like, even "/s".
            if (next < count) {
                screenshot.path = arguments[next];
                sources.shot[0] = at;
                owner[next++] = at;
            }
            // Then frames, width, height, each only while the next argument reads as positive;
            // the first one that does not is scanned again as an ordinary argument.
            int32_t* numbers[] = {&screenshot.frames, &screenshot.width, &screenshot.height};
            for (std::size_t n = 0; n < 3 && next < count; ++n) {
                const int32_t value = ReadScreenshotNumber(arguments[next]);
                if (value <= 0)
                    break;
                *numbers[n] = value;
                sources.shot[n + 1] = at;
                owner[next++] = at;
            }
            continue;
        }

        const std::wstring tail = argument.substr(2);
        const bool tailHasColon = !tail.empty() && tail[0] == L':';
        switch (lower[1]) {
        case L's':
            scan.mode = RunMode::Saver;
            sources.mode = at;
            break;
        case L'w':
            scan.mode = RunMode::Windowed;
            sources.mode = at;
            break;
        case L'c':
            scan.mode = RunMode::Config;
            sources.mode = at;
            if (tailHasColon) {
                scan.hostWindow = ReadHandleNumber(tail.substr(1));
                sources.hostWindow = at;
            }
            break;
        case L'p': {
            scan.mode = RunMode::Preview;
            sources.mode = at;
            std::wstring handleText = tailHasColon ? tail.substr(1) : tail;
            // "/p 1234": the handle is the next argument, consumed whatever it looks like.
            if (handleText.empty() && next < count) {
                handleText = arguments[next];
                owner[next++] = at;
            }
            scan.hostWindow = ReadHandleNumber(handleText);
            sources.hostWindow = at;
            break;
        }
        default:
            break;
        }
    }
    scan.ignored = IgnoredArguments(owner, scan.mode, sources);
    return scan;
}

const char* RunModeSwitch(RunMode mode)
{
    switch (mode) {
    case RunMode::Config:
        return "/c";
    case RunMode::Saver:
        return "/s";
    case RunMode::Preview:
        return "/p";
    case RunMode::Windowed:
        return "/w";
    case RunMode::Screenshot:
        return "/shot";
    }
    return "?";
}

std::string DescribeIgnoredArguments(const std::vector<std::wstring>& arguments,
                                     const CommandLineScan& scan)
{
    if (scan.ignored.empty())
        return std::string();
    std::string quoted;
    for (std::size_t index : scan.ignored) {
        if (!quoted.empty())
            quoted += ' ';
        quoted += "\"" + (index < arguments.size() ? ShownArgument(arguments[index]) : std::string()) + "\"";
    }
    return FormatLogText(LOG_COMMAND_LINE_IGNORED, quoted.c_str(), RunModeSwitch(scan.mode));
}
