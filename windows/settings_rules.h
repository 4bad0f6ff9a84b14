// settings_rules.h - the rules of the settings store that need no registry: the value names in
// store order, which stored value is taken for a field, and the ranges a loaded record is clamped to.
#pragma once

#include <cstdint>
#include <functional>

#include "../core/settings.h"

// The registry's type numbers for the two kinds of stored value.
constexpr uint32_t kStoredBinaryType = 3; // REG_BINARY: the doubles, 8 raw little-endian bytes
constexpr uint32_t kStoredDwordType = 4;  // REG_DWORD: the 32-bit integers

// The twelve stored values, in the order they are read and written.
struct StoredDoubleField {
    const wchar_t* name;
    double Settings::*field;
};
struct StoredInt32Field {
    const wchar_t* name;
    int32_t Settings::*field;
};
extern const StoredDoubleField kStoredDoubleFields[3];
extern const StoredInt32Field kStoredInt32Fields[9];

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

// The whole record from whatever the query finds: every field from its stored value through the
// two Apply rules above, starting from the defaults, then clamped.
Settings DecodeStoredSettings(const StoredValueQuery& query);

// The ranges after loading: the three doubles into [0, 1], encoding 0..5 (anything else becomes 0).
// The switches keep whatever integer was stored.
Settings ClampSettings(Settings settings);
