// log_format_fuzz.cpp - the log line with the program's own formats and arbitrary arguments:
// very long and malformed strings (bytes that are no UTF-8, wide strings with surrogates and
// values that are no character), any numbers.
//
// The line buffer is the last 2048 bytes of its allocation, so AddressSanitizer sees any write past
// it. Invariants, besides no undefined behaviour:
//   - the length is 1 .. 2046; the line ends with a line feed and a zero right after it;
//   - the text is the first min(n, 2045) bytes of the full formatting, or empty when the C
//     library cannot format it at all.
// And wide text of any units (UTF-16 as Windows passes it, or any 32-bit values) becomes valid
// UTF-8 (shortest form, no surrogate, nothing past U+10FFFF) that decodes back to the text's
// characters, each surrogate without its partner and each value past U+10FFFF as U+FFFD.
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

// The code points of `text` read as strict UTF-8; false on any sequence that is not valid UTF-8.
bool DecodeUtf8(const std::string& text, std::vector<char32_t>& codes)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        static const char32_t kFirstOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kFirstOfLength[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        codes.push_back(code);
        i += length;
    }
    return true;
}

void CheckWideToUtf8(const std::vector<wchar_t>& units)
{
    const std::wstring wide(units.begin(), units.end());
    std::vector<char32_t> expected;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const auto unit = static_cast<uint32_t>(wide[i]);
        const uint32_t next = i + 1 < wide.size() ? static_cast<uint32_t>(wide[i + 1]) : 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            expected.push_back(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else {
            expected.push_back((unit >= 0xD800 && unit <= 0xDFFF) || unit > 0x10FFFF ? 0xFFFD : unit);
        }
    }
    std::vector<char32_t> decoded;
    if (!DecodeUtf8(Utf8FromWide(wide), decoded))
        Broken("wide text becomes valid UTF-8", static_cast<long long>(wide.size()));
    if (decoded != expected)
        Broken("the UTF-8 decodes back to the wide text", static_cast<long long>(wide.size()));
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
    // As UTF-16 units when `small` is even (surrogates often), else as they came.
    std::vector<wchar_t> units = wtext;
    if (small % 2 == 0)
        for (wchar_t& unit : units)
            unit = static_cast<wchar_t>(static_cast<uint32_t>(unit) % 2 ? 0xD800 + (static_cast<uint32_t>(unit) >> 1) % 0x800
                                                                        : (static_cast<uint32_t>(unit) >> 1) & 0xFFFF);
    CheckWideToUtf8(units);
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
