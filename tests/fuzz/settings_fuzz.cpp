// settings_fuzz.cpp - the decoding of stored settings from arbitrary registry contents.
//
// The input is a set of values, each a name (one of the table's in any letter case, or another),
// a registry type, a size and its bytes, queried the way the registry answers RegQueryValueExW
// into a fixed buffer (names compare without case; a value longer than the buffer fails with its
// type and size reported); a text is read through the store's bounded reading, each value long or
// short, of any type. Invariants, besides no undefined behaviour:
//   - every field lies within its clamp: the doubles in [0, 1] and never NaN, encoding 0 .. 6,
//     palette 0 .. 5, monitors and frameRate 0 .. 2, customColor 0x00RRGGBB;
//   - a valid stored value comes out exactly as stored;
//   - the text ends within its field and is zero after its end; it is the start of a stored REG_SZ
//     (all of it, or the most the field holds without splitting a pair), else empty;
//   - what the decoding gives, stored the way the program saves it, decodes to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "settings/monitor_choice.h"
#include "settings/settings_rules.h"

namespace {

[[noreturn]] void Broken(const char* invariant, const wchar_t* name)
{
    std::fprintf(stderr, "invariant broken: %s (%ls)\n", invariant, name);
    std::abort();
}

struct RegistryValue {
    std::wstring name;
    uint32_t type;
    std::vector<unsigned char> bytes;
};

bool SameName(const std::wstring& a, const wchar_t* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::towlower(static_cast<std::wint_t>(a[i])) != std::towlower(static_cast<std::wint_t>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

// The last value of that name wins, as a later RegSetValueEx would replace the earlier one.
const RegistryValue* Find(const std::vector<RegistryValue>& key, const wchar_t* name)
{
    const RegistryValue* found = nullptr;
    for (const RegistryValue& value : key)
        if (SameName(value.name, name))
            found = &value;
    return found;
}

// A text query answered the way RegQueryValueExW answers.
RawAnswer QueryText(const RegistryValue* value, unsigned char* buffer, uint32_t capacity)
{
    RawAnswer answer;
    if (!value)
        return answer; // ERROR_FILE_NOT_FOUND
    answer.type = value->type;
    answer.size = static_cast<uint32_t>(value->bytes.size());
    if (value->bytes.size() > capacity) {
        answer.status = RawAnswer::Status::MoreData;
        return answer;
    }
    answer.status = RawAnswer::Status::Read;
    if (!value->bytes.empty())
        std::memcpy(buffer, value->bytes.data(), value->bytes.size());
    return answer;
}

Settings Decode(const std::vector<RegistryValue>& key)
{
    return DecodeStoredSettings(
        [&key](const wchar_t* name, uint32_t capacity) {
            StoredValue stored;
            stored.size = capacity;
            const RegistryValue* value = Find(key, name);
            if (!value)
                return stored; // ERROR_FILE_NOT_FOUND
            stored.type = value->type;
            stored.size = static_cast<uint32_t>(value->bytes.size());
            if (value->bytes.size() > capacity) {
                stored.failed = true; // ERROR_MORE_DATA
                return stored;
            }
            stored.read = true;
            if (!value->bytes.empty())
                std::memcpy(stored.bytes, value->bytes.data(), value->bytes.size());
            return stored;
        },
        [&key](const wchar_t* name) {
            const RegistryValue* value = Find(key, name);
            std::string line;
            const StoredText text = ReadStoredText(
                name, "HKCU\\(fuzz)",
                [value](unsigned char* buffer, uint32_t capacity) { return QueryText(value, buffer, capacity); }, line);
            if (!line.empty())
                Broken("a value that is there is read", name);
            return text;
        },
        [](const std::string& line) {
            if (line.empty())
                Broken("a log line says something", L"(log)");
        });
}

// The values as the program saves them: the raw bytes of each number, a text up to its zero.
std::vector<RegistryValue> Encode(const Settings& settings)
{
    std::vector<RegistryValue> key;
    for (const SettingsField& field : kSettingsFields) {
        if (field.kind == FieldKind::Text) {
            const std::vector<uint16_t> text = StoredTextOf(settings.*field.text, static_cast<std::size_t>(field.maxUnits));
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
            key.push_back({field.name, kStoredTextType, {bytes, bytes + text.size() * sizeof(uint16_t)}});
            continue;
        }
        const auto* bytes = static_cast<const unsigned char*>(StoredBytesOf(field, settings));
        key.push_back({field.name, StoredTypeOf(field), {bytes, bytes + StoredSizeOf(field)}});
    }
    return key;
}

// The loaded text against what was stored: see the invariants above.
void CheckText(const SettingsField& entry, const Settings& settings, const RegistryValue* stored)
{
    const SettingsText& text = settings.*entry.text;
    std::size_t length = 0;
    while (length < GF_SETTINGS_TEXT_UNITS && text[length] != 0)
        ++length;
    if (length == GF_SETTINGS_TEXT_UNITS)
        Broken("the text ends within its field", entry.name);
    for (std::size_t i = length; i < GF_SETTINGS_TEXT_UNITS; ++i)
        if (text[i] != 0)
            Broken("the field is zero after its text", entry.name);

    std::vector<uint16_t> units;
    if (stored && stored->type == kStoredTextType) {
        units.resize(stored->bytes.size() / 2);
        if (!units.empty())
            std::memcpy(units.data(), stored->bytes.data(), units.size() * 2);
        std::size_t end = 0;
        while (end < units.size() && units[end] != 0)
            ++end;
        units.resize(end);
    }
    const std::size_t most = static_cast<std::size_t>(entry.maxUnits);
    const bool pairAtTheEnd = units.size() > most && units[most - 1] >= 0xD800 && units[most - 1] <= 0xDBFF &&
                              units[most] >= 0xDC00 && units[most] <= 0xDFFF;
    const std::size_t expected = units.size() <= most ? units.size() : (pairAtTheEnd ? most - 1 : most);
    if (length != expected || (length > 0 && std::memcmp(text, units.data(), length * 2) != 0))
        Broken("the text is the start of a stored REG_SZ, or empty", entry.name);
}

std::wstring AnyName(FuzzedDataProvider& in)
{
    const std::size_t fieldCount = std::size(kSettingsFields);
    const std::size_t pick = in.ConsumeIntegralInRange<std::size_t>(0, fieldCount);
    if (pick == fieldCount) {
        const std::string raw = in.ConsumeRandomLengthString(16);
        return std::wstring(raw.begin(), raw.end());
    }
    std::wstring name = kSettingsFields[pick].name;
    const uint16_t upper = in.ConsumeIntegral<uint16_t>(); // letters to write in upper case
    for (std::size_t i = 0; i < name.size() && i < 16; ++i)
        if (upper & (1u << i))
            name[i] = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(name[i])));
    return name;
}

uint32_t AnyType(FuzzedDataProvider& in)
{
    static const uint32_t kTypes[] = {0, 1, 2, kStoredBinaryType, kStoredDwordType, 5, 7, 11};
    return in.ConsumeBool() ? in.PickValueInArray(kTypes) : in.ConsumeIntegral<uint32_t>();
}

bool SameBits(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

// Whether `name` is a text field's, in any letter case.
bool IsTextName(const std::wstring& name)
{
    for (const SettingsField& field : kSettingsFields)
        if (field.kind == FieldKind::Text && SameName(name, field.name))
            return true;
    return false;
}

// Whether `value`, stored for `field`, is one the rules keep as it is: a choice within its range,
// a colour with no bits above 0x00RRGGBB, a count within its range, any switch.
bool KeptAsStored(const SettingsField& field, int32_t value)
{
    switch (field.range) {
    case FieldRange::Choice:
        return value >= 0 && value < field.choiceCount;
    case FieldRange::Rgb:
        return (static_cast<uint32_t>(value) & 0xFF000000u) == 0;
    case FieldRange::Count:
        return value >= 0 && value <= field.maximum;
    case FieldRange::Any:
    case FieldRange::Unit:
        break;
    }
    return true;
}

// Field by field (the record's padding holds nothing).
bool SameSettings(const Settings& a, const Settings& b)
{
    for (const SettingsField& field : kSettingsFields)
        if (!SameBits(StoredBytesOf(field, a), StoredBytesOf(field, b), StoredSizeOf(field)))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    std::vector<RegistryValue> key;
    while (in.remaining_bytes() > 0 && key.size() < 32) {
        RegistryValue value;
        value.name = AnyName(in);
        value.type = AnyType(in);
        // A text may be longer than its field; the numbers need no more than a few bytes too many.
        const bool text = IsTextName(value.name);
        value.bytes = in.ConsumeBytes<unsigned char>(
            in.ConsumeIntegralInRange<std::size_t>(0, text ? 2 * GF_CUSTOM_GLYPHS_UNITS + 64 : 12));
        key.push_back(std::move(value));
    }

    const Settings settings = Decode(key);

    for (const SettingsField& entry : kSettingsFields) {
        if (entry.kind != FieldKind::Double)
            continue;
        const double field = settings.*entry.real;
        if (std::isnan(field) || field < 0.0 || field > 1.0)
            Broken("double within [0, 1]", entry.name);
        const RegistryValue* stored = Find(key, entry.name);
        if (stored && stored->type == kStoredBinaryType && stored->bytes.size() == sizeof(double)) {
            double value;
            std::memcpy(&value, stored->bytes.data(), sizeof value);
            if (value >= 0.0 && value <= 1.0 && !SameBits(&value, &field, sizeof value))
                Broken("a valid stored double comes out as stored", entry.name);
        }
    }
    // The choices within the counts their consumers know (the core's glyph sets, palettes and frame
    // rates, the shell's monitor plans), whatever the table says.
    const struct {
        int32_t Settings::*field;
        int32_t count;
        const char* invariant;
        const wchar_t* name;
    } choices[] = {
        {&Settings::encoding, GF_ENCODING_COUNT, "encoding within 0 .. 6", L"encoding"},
        {&Settings::palette, GF_PALETTE_COUNT, "palette within 0 .. 5", L"palette"},
        {&Settings::monitors, kMonitorChoiceCount, "monitors within 0 .. 2", L"monitors"},
        {&Settings::frameRate, GF_FRAME_RATE_COUNT, "frameRate within 0 .. 2", L"frameRate"},
        {&Settings::clock, GF_CLOCK_COUNT, "clock within 0 .. 2", L"clock"},
        {&Settings::blankAfterMinutes, GF_BLANK_AFTER_MAX_MINUTES + 1, "blankAfterMinutes within 0 .. 1440",
         L"blankAfterMinutes"},
    };
    for (const auto& choice : choices)
        if (settings.*choice.field < 0 || settings.*choice.field >= choice.count)
            Broken(choice.invariant, choice.name);
    if ((static_cast<uint32_t>(settings.customColor) & 0xFF000000u) != 0)
        Broken("customColor within 0x00RRGGBB", L"customColor");
    for (const SettingsField& entry : kSettingsFields) {
        if (entry.kind != FieldKind::Int32)
            continue;
        const int32_t field = settings.*entry.integer;
        if (!KeptAsStored(entry, field))
            Broken("integer within its range", entry.name);
        const RegistryValue* stored = Find(key, entry.name);
        if (stored && stored->type == kStoredDwordType && stored->bytes.size() == sizeof(int32_t)) {
            int32_t value;
            std::memcpy(&value, stored->bytes.data(), sizeof value);
            if (KeptAsStored(entry, value) && value != field)
                Broken("a valid stored integer comes out as stored", entry.name);
        }
    }

    for (const SettingsField& entry : kSettingsFields)
        if (entry.kind == FieldKind::Text)
            CheckText(entry, settings, Find(key, entry.name));

    const Settings again = Decode(Encode(settings));
    if (!SameSettings(again, settings))
        Broken("saved settings load unchanged", L"(all)");
    return 0;
}
