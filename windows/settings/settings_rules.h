// settings_rules.h - the rules of the settings store that need no registry: which stored value is
// taken for a field, and the ranges a loaded record is clamped to. The fields, their value names
// and ranges are the rows of kSettingsFields (settings_fields.h).
#pragma once

#include <cstdint>
#include <functional>

#include "core/settings.h"
#include "settings_fields.h"

// The registry's type numbers for the two kinds of stored value.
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
// Every byte of the record is stored: a field added to Settings needs its row in kSettingsFields.
constexpr uint32_t StoredRecordBytes()
{
    uint32_t bytes = 0;
    for (const SettingsField& field : kSettingsFields)
        bytes += StoredSizeOf(field);
    return bytes;
}
static_assert(StoredRecordBytes() == sizeof(Settings), "a field of Settings has no row in kSettingsFields");

// Where the field's value lies in `settings`: the StoredSizeOf(field) bytes the store writes.
inline const void* StoredBytesOf(const SettingsField& field, const Settings& settings)
{
    if (field.kind == FieldKind::Double)
        return &(settings.*field.real);
    if (field.kind == FieldKind::Text)
        return &(settings.*field.text);
    return &(settings.*field.integer);
}

// One value as the registry delivered it into a buffer of 8 (double) or 4 (integer) bytes.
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

// Reads one stored value by name into a buffer of `capacity` bytes (8 or 4), as the registry would:
// a longer value fails the query.
using StoredValueQuery = std::function<StoredValue(const wchar_t* name, uint32_t capacity)>;

// The whole record from whatever the query finds: every field of kSettingsFields, in table order,
// from its stored value through the two Apply rules above, starting from the defaults, then clamped.
Settings DecodeStoredSettings(const StoredValueQuery& query);

// The ranges after loading, by each field's FieldRange: the four doubles into [0, 1], encoding and
// palette 0..5, monitors and frameRate 0..2 (anything else becomes 0), customColor keeps only its
// 0x00RRGGBB bits. The switches keep whatever integer was stored.
Settings ClampSettings(Settings settings);
