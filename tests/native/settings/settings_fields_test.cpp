// settings_fields_test.cpp - the table of settings fields against what users' registries already
// hold: the value names, their order, types and the defaults are pinned here, once; the store's and
// the dialog's tests read the list from the table.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "settings/settings_fields.h"
#include "settings/settings_rules.h"

namespace {

double ValueOf(const SettingsField& field, const Settings& settings)
{
    return field.kind == FieldKind::Double ? settings.*field.real : settings.*field.integer;
}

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
    };
    ASSERT_EQ(std::size(kSettingsFields), std::size(shipped));
    const Settings defaults;
    for (std::size_t i = 0; i < std::size(shipped); ++i) {
        const SettingsField& field = kSettingsFields[i];
        EXPECT_STREQ(field.name, shipped[i].name) << "row " << i;
        EXPECT_EQ(StoredTypeOf(field), shipped[i].type) << "row " << i;
        EXPECT_EQ(StoredSizeOf(field), field.kind == FieldKind::Double ? 8u : 4u) << "row " << i;
        EXPECT_EQ(ValueOf(field, defaults), shipped[i].defaultValue) << "row " << i;
    }
}

// A row names its field through the pointer of its kind, and no field or control has two rows.
TEST(SettingsFields, EachFieldAndEachControlHasOneRow)
{
    std::set<std::size_t> offsets;
    std::set<int> controls;
    const Settings record;
    const auto* base = reinterpret_cast<const unsigned char*>(&record);
    for (const SettingsField& field : kSettingsFields) {
        const bool isDouble = field.kind == FieldKind::Double;
        EXPECT_EQ(field.real != nullptr, isDouble) << field.name;
        EXPECT_EQ(field.integer != nullptr, !isDouble) << field.name;
        const auto* bytes = static_cast<const unsigned char*>(StoredBytesOf(field, record));
        EXPECT_TRUE(offsets.insert(static_cast<std::size_t>(bytes - base)).second) << field.name;
        EXPECT_EQ(field.control == FieldControl::None, field.controlId == 0) << field.name;
        if (field.control != FieldControl::None) {
            EXPECT_TRUE(controls.insert(field.controlId).second) << field.name;
        }
        EXPECT_EQ(field.control == FieldControl::Slider, field.range == FieldRange::Unit) << field.name;
        EXPECT_EQ(field.control == FieldControl::ComboBox, field.range == FieldRange::Choice) << field.name;
        EXPECT_EQ(field.range == FieldRange::Choice, field.choiceCount > 0) << field.name;
    }
}

// Decoding asks for every value by its name, in table order, with the buffer of its kind, and each
// answer lands in its own field.
TEST(SettingsFields, DecodingAsksForEachValueInTableOrder)
{
    std::vector<std::wstring> asked;
    std::vector<uint32_t> capacities;
    // Every value answers with a number of its own that lies in the field's range.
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
    const Settings decoded = DecodeStoredSettings([&](const wchar_t* name, uint32_t capacity) {
        asked.emplace_back(name);
        capacities.push_back(capacity);
        return answer(asked.size() - 1);
    });

    ASSERT_EQ(asked.size(), std::size(kSettingsFields));
    for (std::size_t row = 0; row < asked.size(); ++row) {
        const SettingsField& field = kSettingsFields[row];
        EXPECT_EQ(asked[row], field.name);
        EXPECT_EQ(capacities[row], StoredSizeOf(field)) << "row " << row;
        const StoredValue stored = answer(row);
        EXPECT_EQ(std::memcmp(StoredBytesOf(field, decoded), stored.bytes, StoredSizeOf(field)), 0)
            << "row " << row;
    }
}

} // namespace
