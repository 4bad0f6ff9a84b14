// settings_fields.h - every field of Settings in one table, in the order the store reads and writes
// them: the registry value's name, how it is stored, the range a loaded value is brought into, the
// dialog control that shows it, a list's entries and when the control is enabled. The store, the
// dialog and the tests take all of it from here; the defaults stay the record's own (a
// default-constructed Settings). The build checks that every field of the record has its row.
// Pure: no Windows header, so the native tests read the same table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "core/settings.h"
#include "count_choices.h"
#include "monitor_choice.h"
#include "resources/resource.h"

// How a field is stored: a double as REG_BINARY of 8 raw little-endian bytes, a 32-bit integer as
// REG_DWORD, a text as REG_SZ (UTF-16, zero-terminated).
enum class FieldKind { Double, Int32, Text };

// A text field of Settings: UTF-16 code units, zero-terminated.
using SettingsText = uint16_t[GF_SETTINGS_TEXT_UNITS];

// The range a loaded value is brought into.
enum class FieldRange {
    Any,    // kept as stored (the switches: 0 is off, any other value on)
    Unit,   // a double pinned into [0, 1]
    Choice, // 0 .. choiceCount - 1; any other value becomes 0
    Rgb,    // only the 0x00RRGGBB bits are kept
    Count,  // a whole number 0 .. maximum: below 0 becomes 0, above maximum becomes maximum
};

// The dialog control that shows a field. A colour button shows no value: the dialog holds the
// colour, and the button opens the picker that changes it. None is a field the dialog leaves alone.
enum class FieldControl { None, Slider, CheckBox, ComboBox, Edit, ColourButton };

// When a field's control is enabled: always, or only while another field of the record the dialog
// shows has one value or is on. A disabled control keeps its value: turning bloom off must not lose
// the glow's strength.
struct EnableRule {
    enum class When { Always, Equals, On };
    When when = When::Always;
    int32_t Settings::*field = nullptr; // the other field, with Equals and On
    int32_t value = 0;                  // Equals only
};
constexpr EnableRule kAlwaysEnabled = {};
constexpr EnableRule EnabledWhen(int32_t Settings::*field, int32_t value)
{
    return {EnableRule::When::Equals, field, value};
}
constexpr EnableRule EnabledWhenOn(int32_t Settings::*field)
{
    return {EnableRule::When::On, field, 0};
}
constexpr bool IsEnabled(const EnableRule& rule, const Settings& shown)
{
    switch (rule.when) {
    case EnableRule::When::Always: break;
    case EnableRule::When::Equals: return shown.*rule.field == rule.value;
    case EnableRule::When::On: return shown.*rule.field != 0;
    }
    return true;
}

struct SettingsField {
    const wchar_t* name;        // the registry value's name
    FieldKind kind;
    double Settings::*real;     // FieldKind::Double, else null
    int32_t Settings::*integer; // FieldKind::Int32, else null
    SettingsText Settings::*text; // FieldKind::Text, else null
    FieldRange range;
    int32_t choiceCount;        // FieldRange::Choice only: the number of labels
    const wchar_t* const* labels; // FieldRange::Choice only: the list's entries, by value
    FieldControl control;
    int controlId;              // IDC_* of the control, 0 with FieldControl::None
    EnableRule enabledWhen;
    int32_t maximum = 0;        // FieldRange::Count only: the largest value kept
    int32_t maxUnits = 0;       // FieldKind::Text only: the most UTF-16 units kept, its zero aside
    const int32_t* offered = nullptr; // FieldRange::Count only: the values its list offers, ascending
    int32_t offeredCount = 0;
    CountLabel countLabel = nullptr;  // FieldRange::Count only: how its list names a value
};

constexpr SettingsField UnitSlider(const wchar_t* name, double Settings::*field, int controlId,
                                   EnableRule enabledWhen = kAlwaysEnabled)
{
    return {name, FieldKind::Double, field, nullptr, nullptr, FieldRange::Unit, 0, nullptr,
            FieldControl::Slider, controlId, enabledWhen};
}
template <std::size_t labelCount>
constexpr SettingsField ChoiceBox(const wchar_t* name, int32_t Settings::*field,
                                  const wchar_t* const (&labels)[labelCount], int controlId)
{
    return {name, FieldKind::Int32, nullptr, field, nullptr, FieldRange::Choice,
            static_cast<int32_t>(labelCount), labels, FieldControl::ComboBox, controlId, kAlwaysEnabled};
}
constexpr SettingsField Switch(const wchar_t* name, int32_t Settings::*field, int controlId)
{
    return {name, FieldKind::Int32, nullptr, field, nullptr, FieldRange::Any, 0, nullptr,
            FieldControl::CheckBox, controlId, kAlwaysEnabled};
}
constexpr SettingsField PickedColour(const wchar_t* name, int32_t Settings::*field, int buttonId,
                                     EnableRule enabledWhen)
{
    return {name, FieldKind::Int32, nullptr, field, nullptr, FieldRange::Rgb, 0, nullptr,
            FieldControl::ColourButton, buttonId, enabledWhen};
}
constexpr SettingsField TextBox(const wchar_t* name, SettingsText Settings::*field, int32_t maxUnits,
                                int controlId, EnableRule enabledWhen = kAlwaysEnabled)
{
    return {name, FieldKind::Text, nullptr, nullptr, field, FieldRange::Any, 0, nullptr,
            FieldControl::Edit, controlId, enabledWhen, 0, maxUnits};
}
// A number of minutes, hours or items from 0 to `maximum`, shown by a list of the values `offered`
// (ascending), each named by `label`; a stored value the list does not offer is shown too
// (count_choices.h).
template <std::size_t offeredCount>
constexpr SettingsField CountBox(const wchar_t* name, int32_t Settings::*field, int32_t maximum,
                                 const int32_t (&offered)[offeredCount], CountLabel label, int controlId)
{
    return {name, FieldKind::Int32, nullptr, field, nullptr, FieldRange::Count, 0, nullptr,
            FieldControl::ComboBox, controlId, kAlwaysEnabled, maximum, 0,
            offered, static_cast<int32_t>(offeredCount), label};
}
// A row the dialog does not show yet: it is loaded, kept and saved as it is.
constexpr SettingsField NotInDialog(SettingsField row)
{
    row.control = FieldControl::None;
    row.controlId = 0;
    return row;
}

// The lists' entries, indexed by the values they stand for.
inline constexpr const wchar_t* kEncodingLabels[] = {
    L"Matrix", L"Binary", L"Hexadecimal", L"Decimal", L"DNA", L"Unicode katakana", L"Custom",
};
inline constexpr const wchar_t* kMonitorsLabels[] = {
    L"Each monitor its own rain", L"Main monitor only", L"One rain across all monitors",
};
inline constexpr const wchar_t* kPaletteLabels[] = {
    L"Green", L"Amber", L"Blue", L"Red", L"White", L"Custom",
};
inline constexpr const wchar_t* kFrameRateLabels[] = {
    L"Up to 60 frames a second", L"The display's refresh rate", L"30 frames a second (saves power)",
};
static_assert(std::size(kEncodingLabels) == GF_ENCODING_COUNT, "one label per glyph set");
static_assert(std::size(kMonitorsLabels) == kMonitorChoiceCount, "one label per monitors choice");
static_assert(std::size(kPaletteLabels) == GF_PALETTE_COUNT, "one label per palette");
inline constexpr const wchar_t* kClockLabels[] = {
    L"No clock", L"The time", L"The time and the date",
};
static_assert(std::size(kFrameRateLabels) == GF_FRAME_RATE_COUNT, "one label per frame rate");
static_assert(std::size(kClockLabels) == GF_CLOCK_COUNT, "one label per clock choice");
// The dark-after list: Never, 5, 10, 15, 30 minutes, 1 and 2 hours.
inline constexpr int32_t kBlankAfterOffered[] = {0, 5, 10, 15, 30, 60, 120};

inline constexpr SettingsField kSettingsFields[] = {
    UnitSlider(L"density", &Settings::density, IDC_DENSITY),
    UnitSlider(L"speed", &Settings::speed, IDC_SPEED),
    UnitSlider(L"bloomIntensity", &Settings::bloomIntensity, IDC_BLOOM_INTENSITY,
               EnabledWhenOn(&Settings::bloom)),
    ChoiceBox(L"encoding", &Settings::encoding, kEncodingLabels, IDC_ENCODING),
    Switch(L"fog", &Settings::fog, IDC_FOG),
    Switch(L"waves", &Settings::waves, IDC_WAVES),
    Switch(L"panning", &Settings::panning, IDC_PANNING),
    Switch(L"textured", &Settings::textured, IDC_TEXTURED),
    Switch(L"wireframe", &Settings::wireframe, IDC_WIREFRAME),
    Switch(L"showFPS", &Settings::showFPS, IDC_SHOWFPS),
    Switch(L"bloom", &Settings::bloom, IDC_BLOOM),
    Switch(L"hdr", &Settings::hdr, IDC_HDR),
    ChoiceBox(L"monitors", &Settings::monitors, kMonitorsLabels, IDC_MONITORS),
    ChoiceBox(L"palette", &Settings::palette, kPaletteLabels, IDC_PALETTE),
    PickedColour(L"customColor", &Settings::customColor, IDC_CUSTOM_COLOUR,
                 EnabledWhen(&Settings::palette, GF_PALETTE_CUSTOM)),
    UnitSlider(L"glyphSize", &Settings::glyphSize, IDC_GLYPH_SIZE),
    ChoiceBox(L"frameRate", &Settings::frameRate, kFrameRateLabels, IDC_FRAME_RATE),
    Switch(L"powerSaverOnBattery", &Settings::powerSaverOnBattery, IDC_POWER_SAVER),
    TextBox(L"customGlyphs", &Settings::customGlyphs, GF_CUSTOM_GLYPHS_MAX_UNITS, IDC_CUSTOM_GLYPHS,
            EnabledWhen(&Settings::encoding, GF_ENCODING_CUSTOM)),
    ChoiceBox(L"clock", &Settings::clock, kClockLabels, IDC_CLOCK),
    TextBox(L"message", &Settings::message, GF_MESSAGE_MAX_UNITS, IDC_MESSAGE),
    CountBox(L"blankAfterMinutes", &Settings::blankAfterMinutes, GF_BLANK_AFTER_MAX_MINUTES, kBlankAfterOffered,
             MinutesLabel, IDC_BLANK_AFTER),
};
static_assert(GF_CUSTOM_GLYPHS_MAX_UNITS < GF_SETTINGS_TEXT_UNITS && GF_MESSAGE_MAX_UNITS < GF_SETTINGS_TEXT_UNITS,
              "every text keeps its terminating zero");

// Every field of the record has exactly one row: one check per field, named in its message (the
// field list of core/settings.h makes them), and as many rows as fields. A field of a type no row
// can hold fails at the call below, naming the field too.
constexpr bool HasRowInSettingsFields(double Settings::*member)
{
    for (const SettingsField& field : kSettingsFields)
        if (field.real == member)
            return true;
    return false;
}
constexpr bool HasRowInSettingsFields(int32_t Settings::*member)
{
    for (const SettingsField& field : kSettingsFields)
        if (field.integer == member)
            return true;
    return false;
}
constexpr bool HasRowInSettingsFields(SettingsText Settings::*member)
{
    for (const SettingsField& field : kSettingsFields)
        if (field.text == member)
            return true;
    return false;
}
#define GF_CHECK_NUMBER_HAS_ROW(type, name, value)                                                  \
    static_assert(HasRowInSettingsFields(&Settings::name), "Settings::" #name " has no row in kSettingsFields");
#define GF_CHECK_TEXT_HAS_ROW(name, units)                                                          \
    static_assert(HasRowInSettingsFields(&Settings::name), "Settings::" #name " has no row in kSettingsFields");
GF_SETTINGS_FIELDS(GF_CHECK_NUMBER_HAS_ROW, GF_CHECK_TEXT_HAS_ROW)
#undef GF_CHECK_NUMBER_HAS_ROW
#undef GF_CHECK_TEXT_HAS_ROW

#define GF_COUNT_NUMBER_FIELD(type, name, value) +1
#define GF_COUNT_TEXT_FIELD(name, units) +1
inline constexpr std::size_t kSettingsRecordFieldCount =
    0 GF_SETTINGS_FIELDS(GF_COUNT_NUMBER_FIELD, GF_COUNT_TEXT_FIELD);
#undef GF_COUNT_NUMBER_FIELD
#undef GF_COUNT_TEXT_FIELD
static_assert(std::size(kSettingsFields) == kSettingsRecordFieldCount,
              "kSettingsFields needs exactly one row per field of Settings");

// The record holds the fields of the list and nothing else: a field written into the struct by hand
// would escape the checks above.
#define GF_LISTED_NUMBER_FIELD(type, name, value) type name;
#define GF_LISTED_TEXT_FIELD(name, units) uint16_t name[units];
struct SettingsAsListed {
    GF_SETTINGS_FIELDS(GF_LISTED_NUMBER_FIELD, GF_LISTED_TEXT_FIELD)
};
#undef GF_LISTED_NUMBER_FIELD
#undef GF_LISTED_TEXT_FIELD
static_assert(sizeof(Settings) == sizeof(SettingsAsListed),
              "Settings has a field that GF_SETTINGS_FIELDS (core/settings.h) does not list");
