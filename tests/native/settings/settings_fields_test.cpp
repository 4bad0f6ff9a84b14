// settings_fields_test.cpp - the table of settings fields against what users' registries already
// hold: the values released so far keep their names, order, types, defaults and the meaning of
// their choices, pinned here once; every other test reads the fields from the table, so a new
// field needs a row in the table and nothing here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "settings/settings_fields.h"
#include "settings/settings_rules.h"

namespace {

// A number's value; a text's length in units.
double ValueOf(const SettingsField& field, const Settings& settings)
{
    switch (field.kind) {
    case FieldKind::Double: return settings.*field.real;
    case FieldKind::Int32: return settings.*field.integer;
    case FieldKind::Text: break;
    }
    const SettingsText& text = settings.*field.text;
    return static_cast<double>(std::find(std::begin(text), std::end(text), 0) - std::begin(text));
}

uint32_t SizeOfKind(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Double: return 8;
    case FieldKind::Int32: return 4;
    case FieldKind::Text: break;
    }
    return 2 * GF_SETTINGS_TEXT_UNITS;
}

// The row of the value `name`, or null.
const SettingsField* RowNamed(const wchar_t* name)
{
    for (const SettingsField& field : kSettingsFields)
        if (std::wstring(field.name) == name)
            return &field;
    return nullptr;
}

// Registry value names ignore case: two rows must differ in more than that.
std::wstring Folded(const wchar_t* name)
{
    std::wstring folded(name);
    for (wchar_t& c : folded)
        c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
    return folded;
}

// The values released so far keep their rows, in this order among the table's rows; a new value
// may join anywhere.
TEST(SettingsFields, AreTheStoredValuesInOrderWithTheirTypesAndDefaults)
{
    const struct {
        const wchar_t* name;
        uint32_t type;
        double defaultValue;
    } shipped[] = {
        {L"density", kStoredBinaryType, 0.42},  {L"speed", kStoredBinaryType, 0.08},
        {L"bloomIntensity", kStoredBinaryType, 0.53},
        {L"encoding", kStoredDwordType, 0},     {L"fog", kStoredDwordType, 1},
        {L"waves", kStoredDwordType, 1},        {L"panning", kStoredDwordType, 0},
        {L"textured", kStoredDwordType, 1},     {L"wireframe", kStoredDwordType, 0},
        {L"showFPS", kStoredDwordType, 0},      {L"bloom", kStoredDwordType, 1},
        {L"hdr", kStoredDwordType, 1},          {L"monitors", kStoredDwordType, 0},
        {L"palette", kStoredDwordType, 0},      {L"customColor", kStoredDwordType, 0x0019FF42},
        {L"glyphSize", kStoredBinaryType, 0.5}, {L"frameRate", kStoredDwordType, 0},
        {L"powerSaverOnBattery", kStoredDwordType, 1},
        {L"customGlyphs", kStoredTextType, 0}, // REG_SZ, empty
        {L"clock", kStoredDwordType, 0},        {L"message", kStoredTextType, 0},
        {L"blankAfterMinutes", kStoredDwordType, 0},
    };
    const Settings defaults;
    const SettingsField* previous = nullptr;
    for (std::size_t i = 0; i < std::size(shipped); ++i) {
        const SettingsField* field = RowNamed(shipped[i].name);
        ASSERT_NE(field, nullptr) << "no row for " << testing::PrintToString(shipped[i].name);
        EXPECT_STREQ(field->name, shipped[i].name) << "row " << i;
        EXPECT_EQ(StoredTypeOf(*field), shipped[i].type) << "row " << i;
        EXPECT_EQ(StoredSizeOf(*field), SizeOfKind(field->kind)) << "row " << i;
        EXPECT_EQ(ValueOf(*field, defaults), shipped[i].defaultValue) << "row " << i;
        EXPECT_TRUE(previous == nullptr || previous < field) << "row " << i << " is out of order";
        previous = field;
    }
}

// A stored choice means the entry at its place in the list, as users saw it when they saved it.
TEST(SettingsFields, ChoicesKeepTheirMeaning)
{
    const struct {
        const wchar_t* name;
        std::vector<std::wstring> labels; // by value
    } shipped[] = {
        {L"encoding", {L"Matrix", L"Binary", L"Hexadecimal", L"Decimal", L"DNA", L"Unicode katakana", L"Custom"}},
        {L"monitors", {L"Each monitor its own rain", L"Main monitor only", L"One rain across all monitors"}},
        {L"palette", {L"Green", L"Amber", L"Blue", L"Red", L"White", L"Custom"}},
        {L"frameRate",
         {L"About 60 frames a second", L"The display's refresh rate", L"30 frames a second (saves power)"}},
        {L"clock", {L"No clock", L"The time", L"The time and the date"}},
    };
    for (const auto& choice : shipped) {
        const SettingsField* field = RowNamed(choice.name);
        ASSERT_NE(field, nullptr) << testing::PrintToString(choice.name);
        ASSERT_EQ(field->range, FieldRange::Choice) << testing::PrintToString(choice.name);
        const std::vector<std::wstring> labels(field->labels, field->labels + field->choiceCount);
        EXPECT_EQ(labels, choice.labels);
    }
}

// A row names its field through the pointer of its kind, and no field, value name or control has
// two rows.
TEST(SettingsFields, EachFieldAndEachControlHasOneRow)
{
    std::set<std::size_t> offsets;
    std::set<int> controls;
    std::set<std::wstring> names;
    const Settings record;
    const auto* base = reinterpret_cast<const unsigned char*>(&record);
    for (const SettingsField& field : kSettingsFields) {
        EXPECT_EQ(field.real != nullptr, field.kind == FieldKind::Double) << field.name;
        EXPECT_EQ(field.integer != nullptr, field.kind == FieldKind::Int32) << field.name;
        EXPECT_EQ(field.text != nullptr, field.kind == FieldKind::Text) << field.name;
        // A row the dialog shows has the control its kind and range call for.
        const bool shown = field.control != FieldControl::None;
        if (shown) {
            EXPECT_EQ(field.control == FieldControl::Edit, field.kind == FieldKind::Text) << field.name;
        }
        EXPECT_EQ(field.kind == FieldKind::Text, field.maxUnits > 0) << field.name;
        EXPECT_LT(field.maxUnits, GF_SETTINGS_TEXT_UNITS) << field.name << ": the zero must fit";
        EXPECT_EQ(field.range == FieldRange::Count, field.maximum > 0) << field.name;
        const auto* bytes = static_cast<const unsigned char*>(StoredBytesOf(field, record));
        EXPECT_TRUE(offsets.insert(static_cast<std::size_t>(bytes - base)).second) << field.name;
        EXPECT_EQ(field.control == FieldControl::None, field.controlId == 0) << field.name;
        if (field.control != FieldControl::None) {
            EXPECT_TRUE(controls.insert(field.controlId).second) << field.name;
        }
        if (shown) {
            EXPECT_EQ(field.control == FieldControl::Slider, field.range == FieldRange::Unit) << field.name;
            EXPECT_EQ(field.control == FieldControl::ComboBox,
                      field.range == FieldRange::Choice || field.range == FieldRange::Count)
                << field.name;
            EXPECT_EQ(field.control == FieldControl::ColourButton, field.range == FieldRange::Rgb) << field.name;
        }
        EXPECT_EQ(field.range == FieldRange::Choice, field.choiceCount > 0) << field.name;
        EXPECT_TRUE(names.insert(Folded(field.name)).second) << field.name;
    }
}

// A list shows one entry per value: each of them says something, and no two say the same.
TEST(SettingsFields, EveryChoiceHasItsOwnLabel)
{
    for (const SettingsField& field : kSettingsFields) {
        EXPECT_EQ(field.labels != nullptr, field.range == FieldRange::Choice) << field.name;
        std::set<std::wstring> labels;
        for (int32_t value = 0; field.labels && value < field.choiceCount; ++value) {
            ASSERT_NE(field.labels[value], nullptr) << field.name << " " << value;
            EXPECT_NE(std::wstring(field.labels[value]), L"") << field.name << " " << value;
            EXPECT_TRUE(labels.insert(field.labels[value]).second) << field.name << " " << value;
        }
    }
}

// A control that depends on another one depends on a field the user changes in the dialog: a
// switch to be on, or a list's entry. That control is always enabled itself, so that the user can
// always reach the dependent one.
TEST(SettingsFields, EnableRulesDependOnAControlTheUserCanChange)
{
    for (const SettingsField& field : kSettingsFields) {
        const EnableRule& rule = field.enabledWhen;
        if (rule.when == EnableRule::When::Always) {
            EXPECT_EQ(rule.field, nullptr) << field.name;
            continue;
        }
        EXPECT_NE(field.control, FieldControl::None) << field.name << ": a rule for no control";
        const SettingsField* other = nullptr;
        for (const SettingsField& candidate : kSettingsFields)
            if (candidate.integer != nullptr && candidate.integer == rule.field)
                other = &candidate;
        ASSERT_NE(other, nullptr) << field.name << ": its rule reads a field with no row";
        EXPECT_NE(other, &field) << field.name;
        EXPECT_EQ(other->enabledWhen.when, EnableRule::When::Always) << field.name << " depends on " << other->name;
        if (rule.when == EnableRule::When::On) {
            EXPECT_EQ(other->control, FieldControl::CheckBox) << field.name << " depends on " << other->name;
        } else {
            EXPECT_EQ(other->control, FieldControl::ComboBox) << field.name << " depends on " << other->name;
            EXPECT_GE(rule.value, 0) << field.name;
            EXPECT_LT(rule.value, other->choiceCount) << field.name;
        }
    }
}

// Decoding asks for every value by its name, in table order, a number with the buffer of its kind
// and a text through the text query, and each answer lands in its own field.
TEST(SettingsFields, DecodingAsksForEachValueInTableOrder)
{
    std::vector<std::wstring> asked;
    std::vector<uint32_t> capacities; // 0 for a text
    // Every text answers with units of its own: "a" + its row, and a surrogate pair.
    auto textAnswer = [](std::size_t row) {
        const uint16_t units[] = {'a', static_cast<uint16_t>('A' + row), 0xD83D, 0xDE00};
        StoredText stored;
        stored.read = true;
        stored.type = kStoredTextType;
        const auto* bytes = reinterpret_cast<const unsigned char*>(units);
        stored.bytes.assign(bytes, bytes + sizeof units);
        return stored;
    };
    // Every number answers with a value of its own that lies in the field's range.
    auto answer = [](std::size_t row) {
        StoredValue stored;
        stored.read = true;
        const SettingsField& field = kSettingsFields[row];
        stored.type = StoredTypeOf(field);
        stored.size = StoredSizeOf(field);
        if (field.kind == FieldKind::Double) {
            const double value = 0.01 * static_cast<double>(row + 1);
            std::memcpy(stored.bytes, &value, sizeof value);
        } else {
            const int32_t value = field.range == FieldRange::Choice ? field.choiceCount - 1
                                                                    : static_cast<int32_t>(100 + row);
            std::memcpy(stored.bytes, &value, sizeof value);
        }
        return stored;
    };
    const Settings decoded = DecodeStoredSettings(
        [&](const wchar_t* name, uint32_t capacity) {
            asked.emplace_back(name);
            capacities.push_back(capacity);
            return answer(asked.size() - 1);
        },
        [&](const wchar_t* name) {
            asked.emplace_back(name);
            capacities.push_back(0);
            return textAnswer(asked.size() - 1);
        });

    ASSERT_EQ(asked.size(), std::size(kSettingsFields));
    for (std::size_t row = 0; row < asked.size(); ++row) {
        const SettingsField& field = kSettingsFields[row];
        EXPECT_EQ(asked[row], field.name);
        if (field.kind == FieldKind::Text) {
            EXPECT_EQ(capacities[row], 0u) << "row " << row << " asked as a number";
            SettingsText expected = {};
            const StoredText stored = textAnswer(row);
            std::memcpy(expected, stored.bytes.data(), stored.bytes.size());
            EXPECT_EQ(std::memcmp(StoredBytesOf(field, decoded), expected, sizeof expected), 0) << "row " << row;
            continue;
        }
        EXPECT_EQ(capacities[row], StoredSizeOf(field)) << "row " << row;
        const StoredValue stored = answer(row);
        EXPECT_EQ(std::memcmp(StoredBytesOf(field, decoded), stored.bytes, StoredSizeOf(field)), 0)
            << "row " << row;
    }
}

} // namespace
