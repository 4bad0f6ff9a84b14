// settings_rules.h - the rules of the settings store that need no registry: which stored value is
// taken for a field, how a text is read whole within a bound and cut to its field, and the ranges a
// loaded record is clamped to. The fields, their value names and ranges are the rows of
// kSettingsFields (settings_fields.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "settings_fields.h"

// The registry's type numbers for the three kinds of stored value.
constexpr uint32_t kStoredBinaryType = 3; // REG_BINARY: the doubles, 8 raw little-endian bytes
constexpr uint32_t kStoredDwordType = 4;  // REG_DWORD: the 32-bit integers
constexpr uint32_t kStoredTextType = 1;   // REG_SZ: the texts

// The registry type and byte count a field is stored with.
constexpr uint32_t StoredTypeOf(const SettingsField& field)
{
    switch (field.kind) {
    case FieldKind::Double: return kStoredBinaryType;
    case FieldKind::Int32: return kStoredDwordType;
    case FieldKind::Text: break;
    }
    return kStoredTextType;
}
// For a text, the most it can hold (its terminating zero included).
constexpr uint32_t StoredSizeOf(const SettingsField& field)
{
    switch (field.kind) {
    case FieldKind::Double: return sizeof(double);
    case FieldKind::Int32: return sizeof(int32_t);
    case FieldKind::Text: break;
    }
    return sizeof(SettingsText);
}
// Where the field's value lies in `settings`: its StoredSizeOf(field) bytes (a number is written as
// they are, a text as StoredTextOf gives it).
inline const void* StoredBytesOf(const SettingsField& field, const Settings& settings)
{
    if (field.kind == FieldKind::Double)
        return &(settings.*field.real);
    if (field.kind == FieldKind::Text)
        return &(settings.*field.text);
    return &(settings.*field.integer);
}

// One number as the registry delivered it into a buffer of 8 (double) or 4 (integer) bytes.
struct StoredValue {
    bool read = false; // the query succeeded
    uint32_t type = 0;
    uint32_t size = 0; // bytes delivered
    unsigned char bytes[8] = {};
};

// Takes a double only from a REG_BINARY of exactly 8 bytes that is a number; otherwise the field
// keeps its value. A NaN would pass the range clamp unchanged, so it is refused here.
void ApplyStoredDouble(const StoredValue& stored, double& field);

// Takes an integer only from a REG_DWORD of 4 bytes; a shorter one is refused rather than mixed
// with the field's previous bytes.
void ApplyStoredInt32(const StoredValue& stored, int32_t& field);

// One text value as the registry delivered it: every byte it holds, however many (the store bounds
// how much it reads; nothing here trusts a size beyond the bytes themselves).
struct StoredText {
    bool read = false; // the query succeeded
    uint32_t type = 0;
    std::vector<unsigned char> bytes;
};

// One query of a value into `capacity` bytes at `buffer`, answered as RegQueryValueExW would.
struct RawAnswer {
    enum class Status { Read, MoreData, Missing, Failed };
    Status status = Status::Missing;
    uint32_t type = 0;
    uint32_t size = 0; // Read: the bytes delivered; MoreData: the value's size at that moment
    long error = 0;    // Failed: the registry's error code
};
using RawValueQuery = std::function<RawAnswer(unsigned char* buffer, uint32_t capacity)>;

// The largest text read: far beyond anything typed, small enough to allocate without harm.
constexpr uint32_t kTextReadLimitBytes = 16u << 20;
// Queries of a text that grows between them before it counts as unreadable.
constexpr int kTextReadAttempts = 4;

// Reads a text value whole: into a buffer the size of a text field first, then, for a longer value,
// into one of the size the registry reported, again while the value grows between two queries (at
// most kTextReadAttempts queries), never more than kTextReadLimitBytes. A value of another type is
// not read further than the first query: its type is what counts. A value that cannot be read gives
// read == false and, unless it is simply missing, the reason in `logLine`.
StoredText ReadStoredText(const wchar_t* name, const RawValueQuery& query, std::string& logLine);

// The most units a text field keeps: its array less the terminating zero.
constexpr std::size_t kTextFieldMaxUnits = sizeof(SettingsText) / sizeof(uint16_t) - 1;

// How many of the first `length` units of `units` a text field keeps: all of them up to
// kTextFieldMaxUnits, never ending between the two halves of a surrogate pair.
std::size_t TextUnitsKept(const uint16_t* units, std::size_t length);

// What loading a stored text did, for the log.
struct TextLoad {
    enum class Outcome {
        KeptDefault, // nothing was read (no value): the field keeps its value
        Taken,       // the whole text
        WrongType,   // not a REG_SZ: the field keeps its value
        Shortened,   // longer than the field: its first TextUnitsKept units
    };
    Outcome outcome = Outcome::KeptDefault;
    uint32_t type = 0;          // the stored type
    std::size_t storedUnits = 0; // the text's length, up to its first zero or its end
    std::size_t keptUnits = 0;
};

// Takes a text only from a REG_SZ: UTF-16 units up to the first zero or the last whole unit (an odd
// last byte is no unit), at most TextUnitsKept of them; the rest of the field is zeroed. Any other
// type, or a failed query, leaves the field as it was.
TextLoad ApplyStoredText(const StoredText& stored, SettingsText& field);

// The log line for a text load that loses something the user stored (a wrong type, a text cut
// short), naming the value; empty when there is nothing to say.
std::string TextLoadLogLine(const wchar_t* name, const TextLoad& load);

// A text field as the store writes it: its units up to the zero (at most TextUnitsKept of them) and
// one terminating zero, as REG_SZ wants.
std::vector<uint16_t> StoredTextOf(const SettingsText& field);

// Reads one stored value by name into a buffer of `capacity` bytes (8 or 4), as the registry would:
// a longer value fails the query.
using StoredValueQuery = std::function<StoredValue(const wchar_t* name, uint32_t capacity)>;
// Reads one stored text by name, whole.
using StoredTextQuery = std::function<StoredText(const wchar_t* name)>;
// Receives each log line the decoding has (TextLoadLogLine).
using DecodeLog = std::function<void(const std::string& line)>;

// The whole record from whatever the queries find: every field of kSettingsFields, in table order,
// from its stored value through the Apply rules above, starting from the defaults, then clamped.
Settings DecodeStoredSettings(const StoredValueQuery& query, const StoredTextQuery& textQuery,
                              const DecodeLog& log = nullptr);

// The ranges after loading, by each field's FieldRange: the four doubles into [0, 1], encoding
// 0..6, palette 0..5, monitors and frameRate 0..2 (anything else becomes 0), customColor keeps only its
// 0x00RRGGBB bits. The switches keep whatever integer was stored.
Settings ClampSettings(Settings settings);
