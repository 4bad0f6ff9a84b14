// settings_match.h - test helpers that compare two Settings records field by field, over the rows
// of kSettingsFields, and print one for a failure message.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "settings/settings_rules.h"

// Every field holds the same bits in both records.
inline bool SameSettings(const Settings& a, const Settings& b)
{
    for (const SettingsField& field : kSettingsFields)
        if (std::memcmp(StoredBytesOf(field, a), StoredBytesOf(field, b), StoredSizeOf(field)) != 0)
            return false;
    return true;
}

// "{density 0.42, speed 0.08, ..., customColor 0x19FF42, ...}": doubles to the last bit, the colour
// in hexadecimal, a text by its length.
inline std::string Describe(const Settings& s)
{
    std::string text = "{";
    for (const SettingsField& field : kSettingsFields) {
        char value[64];
        if (field.kind == FieldKind::Text)
            std::snprintf(value, sizeof value, "(%d units)",
                          static_cast<int>(StoredTextOf(s.*field.text).size() - 1));
        else if (field.kind == FieldKind::Double)
            std::snprintf(value, sizeof value, "%.17g", s.*field.real);
        else if (field.range == FieldRange::Rgb)
            std::snprintf(value, sizeof value, "0x%06X", static_cast<unsigned>(s.*field.integer));
        else
            std::snprintf(value, sizeof value, "%d", static_cast<int>(s.*field.integer));
        if (text.size() > 1)
            text += ", ";
        for (const wchar_t* c = field.name; *c; ++c)
            text += static_cast<char>(*c);
        text += std::string(" ") + value;
    }
    return text + "}";
}

#define EXPECT_SETTINGS(actual, expected)                                                   \
    EXPECT_TRUE(SameSettings(actual, expected))                                             \
        << "actual   " << Describe(actual) << "\nexpected " << Describe(expected)
