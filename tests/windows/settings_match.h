// settings_match.h - test helpers over the rows of kSettingsFields: compare two Settings records
// field by field, print one for a failure message, and make one whose every field is changed.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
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

// `name "text"`: printable ASCII as it is, every other unit as \uXXXX, up to the zero or the end.
inline std::string DescribeText(const SettingsText& units, const wchar_t* name)
{
    std::string text;
    for (const wchar_t* c = name; *c; ++c)
        text += static_cast<char>(*c);
    text += " \"";
    for (uint16_t unit : units) {
        if (unit == 0)
            break;
        if (unit >= 0x20 && unit < 0x7F) {
            text += static_cast<char>(unit);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
        text += escaped;
    }
    return text + "\"";
}

// "{density 0.42, speed 0.08, ..., customColor 0x19FF42}": doubles to the last bit, the colour
// in hexadecimal.
inline std::string Describe(const Settings& s)
{
    std::string text = "{";
    for (const SettingsField& field : kSettingsFields) {
        char value[64];
        if (field.kind == FieldKind::Text) {
            text += std::string(text.size() > 1 ? ", " : "") + DescribeText(s.*field.text, field.name);
            continue;
        }
        if (field.kind == FieldKind::Double)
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

// A record whose every field holds a value other than its default, one that loading keeps as it is
// and each row a value of its own: doubles in [0, 1] that no short decimal gives, switches neither
// 0 nor 1 (every other one negative), choices within their lists, a colour within 0x00RRGGBB, and
// the text `typed` (zero-terminated, shorter than the field).
inline Settings EveryFieldChanged(const wchar_t* typed)
{
    Settings changed;
    const Settings defaults;
    int32_t row = 0;
    for (const SettingsField& field : kSettingsFields) {
        ++row;
        switch (field.kind) {
        case FieldKind::Double: {
            double& value = changed.*field.real;
            value = std::nextafter(1.0 / (row + 2), 1.0);
            break;
        }
        case FieldKind::Int32: {
            int32_t& value = changed.*field.integer;
            const int32_t byDefault = defaults.*field.integer;
            if (field.range == FieldRange::Choice)
                value = (byDefault + 1 + row % (field.choiceCount - 1)) % field.choiceCount;
            else if (field.range == FieldRange::Rgb)
                value = (byDefault ^ 0x00A0B1C2) + row;
            else
                value = row % 2 ? -row : 7 + row;
            break;
        }
        case FieldKind::Text:
            std::memset(changed.*field.text, 0, sizeof(SettingsText));
            std::memcpy(changed.*field.text, typed, std::wcslen(typed) * sizeof(uint16_t));
            break;
        }
    }
    return changed;
}
