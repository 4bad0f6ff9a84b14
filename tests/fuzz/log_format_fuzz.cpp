// log_format_fuzz.cpp - the log line with the program's own formats and arbitrary arguments:
// very long and malformed strings (bytes that are no UTF-8, wide strings with surrogates and
// values that are no character), any numbers.
//
// The line buffer is the last 2048 bytes of its allocation, so AddressSanitizer sees any write past
// it. Invariants, besides no undefined behaviour:
//   - the length is 1 .. 2046; the line ends with a line feed and a zero right after it;
//   - the text is the first min(n, 2045) bytes of the full formatting, or empty when the C
//     library cannot format it at all.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log/log_format.h"
#include "log/log_lines.h"

namespace {

[[noreturn]] void Broken(const char* invariant, long long detail)
{
    std::fprintf(stderr, "invariant broken: %s (%lld)\n", invariant, detail);
    std::abort();
}

// The full formatting, however long, as the reference; empty when vsnprintf refuses.
std::string Reference(const char* format, std::va_list args)
{
    std::va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void Check(const char* format, ...)
{
    auto* block = static_cast<char*>(std::malloc(kLogLineBufferSize));
    std::memset(block, '#', kLogLineBufferSize);
    auto& line = *reinterpret_cast<LogLineBuffer*>(block);

    std::va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const std::size_t length = FormatLogLine(line, format, args);
    const std::string full = Reference(format, again);
    va_end(again);
    va_end(args);

    if (length < 1 || length > kLogMaxTextLength + 1)
        Broken("length within 1 .. 2046", static_cast<long long>(length));
    if (line[length - 1] != '\n' || line[length] != '\0')
        Broken("line feed and zero end the line", static_cast<long long>(length));
    const std::size_t expected = full.size() < kLogMaxTextLength ? full.size() : kLogMaxTextLength;
    if (length - 1 != expected || std::memcmp(line, full.data(), expected) != 0)
        Broken("text is the start of the full formatting", static_cast<long long>(expected));
    std::free(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const int which = in.ConsumeIntegralInRange<int>(0, 7);
    const unsigned long number = in.ConsumeIntegral<unsigned long>();
    const long long wide = in.ConsumeIntegral<long long>();
    const int small = in.ConsumeIntegral<int>();
    // A text of any bytes (a zero ends it early) and a wide text of any 32-bit values.
    const std::size_t repeat = in.ConsumeIntegralInRange<std::size_t>(1, 4000);
    const std::string piece = in.ConsumeRandomLengthString(64);
    std::string text;
    while (text.size() < repeat && !piece.empty())
        text += piece;
    std::vector<wchar_t> wtext;
    while (in.remaining_bytes() >= 4)
        wtext.push_back(static_cast<wchar_t>(in.ConsumeIntegral<uint32_t>()));
    wtext.push_back(L'\0');

    switch (which) {
    case 0: Check("%s", text.c_str()); break;
    case 1: Check(LOG_COMMAND_LINE_IGNORED, text.c_str(), text.c_str()); break;
    case 2: Check(LOG_SHADER_COMPILE_FAILED, text.c_str(), number, text.c_str()); break;
    case 3: Check(LOG_ERROR_HRESULT, number, text.c_str()); break;
    case 4: Check(LOG_ATLAS_FONT, wtext.data()); break;
    case 5: Check(LOG_CONFIG_DIALOG_CLOSED, wide, small); break;
    case 6: Check(LOG_CONFIG_DIALOG_FAILED, number); break;
    default: Check(LOG_RENDERER_READY "  %s", static_cast<unsigned>(number), static_cast<unsigned>(wide), small,
                   small, small, small, small, text.c_str());
        break;
    }
    return 0;
}
