// settings_fields.h - every field of Settings in one table, in the order the store reads and writes
// them: the registry value's name, how it is stored, the range a loaded value is brought into, the
// dialog control that shows it, a list's entries, when the control is enabled, and the policy that
// can set it (its title and explanation in the administrative templates). The store, the dialog,
// the templates' generator and the tests take all of it from here; the defaults stay the record's
// own (a default-constructed Settings). The build checks that every field of the record has its
// row and every row its policy text.
// Pure: no Windows header, so the native tests and the templates' generator read the same table.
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
    // The policy that sets the field: its title in the Group Policy editor and Intune, and what it
    // does in a sentence or two (the templates add its range and default).
    const wchar_t* policyTitle = nullptr;
    const wchar_t* policyHelp = nullptr;

    constexpr SettingsField Policy(const wchar_t* title, const wchar_t* help) const
    {
        SettingsField row = *this;
        row.policyTitle = title;
        row.policyHelp = help;
        return row;
    }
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

// ---- where the values are stored -----------------------------------------------------------------
// The user's own values, under HKCU.
inline constexpr wchar_t kSettingsKeyPath[] = L"Software\\Orrindale\\Glimmerfall";
// Every row can also be set by a policy, under the same value name, in this key of HKLM (the
// machine's policy) and of HKCU (the user's policy). A machine policy wins over a user policy,
// which wins over the user's own value.
inline constexpr wchar_t kPolicyKeyPath[] = L"Software\\Policies\\Orrindale\\Glimmerfall";

// How a policy writes a row's value. Group Policy writes numbers as REG_DWORD only, so a double is
// set as a whole percentage: a REG_DWORD 0 .. kPolicyPercentScale in a policy key is the fraction
// value / kPolicyPercentScale (an 8-byte REG_BINARY is taken there too, as in the user's key).
enum class PolicyForm {
    Percentage, // a double: a decimal number 0 .. 100
    List,       // a choice: a drop-down list of its labels, stored as the entry's number
    Switch,     // a switch: enabled writes 1, disabled 0
    Number,     // a count or a colour: a decimal number within its range
    Text,       // a text box, stored as REG_SZ
};
inline constexpr uint32_t kPolicyPercentScale = 100;

constexpr PolicyForm PolicyFormOf(const SettingsField& field)
{
    switch (field.range) {
    case FieldRange::Unit: return PolicyForm::Percentage;
    case FieldRange::Choice: return PolicyForm::List;
    case FieldRange::Rgb:
    case FieldRange::Count: return PolicyForm::Number;
    case FieldRange::Any: break;
    }
    return field.kind == FieldKind::Text ? PolicyForm::Text : PolicyForm::Switch;
}

// The decimal numbers a policy of the Percentage, List or Number form may hold.
struct PolicyNumberRange {
    uint32_t minimum;
    uint32_t maximum;
};
constexpr PolicyNumberRange PolicyRangeOf(const SettingsField& field)
{
    switch (field.range) {
    case FieldRange::Unit: return {0, kPolicyPercentScale};
    case FieldRange::Choice: return {0, static_cast<uint32_t>(field.choiceCount - 1)};
    case FieldRange::Rgb: return {0, 0x00FFFFFFu};
    case FieldRange::Count: return {0, static_cast<uint32_t>(field.maximum)};
    case FieldRange::Any: break;
    }
    return {0, 1};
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
    L"About 60 frames a second", L"The display's refresh rate", L"30 frames a second (saves power)",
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
    UnitSlider(L"density", &Settings::density, IDC_DENSITY)
        .Policy(L"Glyph density",
                L"How many streams of glyphs fall at once, from sparse (0) to dense (100)."),
    UnitSlider(L"speed", &Settings::speed, IDC_SPEED)
        .Policy(L"Glyph speed",
                L"How fast the streams fall and how often their glyphs change, from slow (0) to fast "
                L"(100)."),
    UnitSlider(L"bloomIntensity", &Settings::bloomIntensity, IDC_BLOOM_INTENSITY,
               EnabledWhenOn(&Settings::bloom))
        .Policy(L"Glow intensity",
                L"How strong the glow around the brightest glyphs is, from subtle (0) to intense (100), "
                L"while the bloom glow is on."),
    ChoiceBox(L"encoding", &Settings::encoding, kEncodingLabels, IDC_ENCODING)
        .Policy(L"Matrix encoding",
                L"The glyph set that rains. Custom rains the characters of the Custom glyphs policy, or of the "
                L"user's own box."),
    Switch(L"fog", &Settings::fog, IDC_FOG)
        .Policy(L"Fog", L"Glyphs farther back fade into the dark, which gives the rain its depth."),
    Switch(L"waves", &Settings::waves, IDC_WAVES)
        .Policy(L"Waves", L"Waves of brightness run along every stream."),
    Switch(L"panning", &Settings::panning, IDC_PANNING)
        .Policy(L"Panning", L"The camera glides through six viewpoints around the rain."),
    Switch(L"textured", &Settings::textured, IDC_TEXTURED)
        .Policy(L"Textured",
                L"The glyphs are drawn as characters; off, each is a solid square of its colour."),
    Switch(L"wireframe", &Settings::wireframe, IDC_WIREFRAME)
        .Policy(L"Wireframe", L"Each glyph is drawn as the thin outline of its square."),
    Switch(L"showFPS", &Settings::showFPS, IDC_SHOWFPS)
        .Policy(L"Show frame rate", L"Shows how many frames a second are drawn, in the top-left corner."),
    Switch(L"bloom", &Settings::bloom, IDC_BLOOM)
        .Policy(L"Bloom glow", L"The soft glow around bright glyphs."),
    Switch(L"hdr", &Settings::hdr, IDC_HDR)
        .Policy(L"HDR highlights",
                L"On a monitor in HDR mode, the brightest heads and their glow shine above ordinary white."),
    ChoiceBox(L"monitors", &Settings::monitors, kMonitorsLabels, IDC_MONITORS)
        .Policy(L"Monitors", L"How the saver uses several monitors."),
    ChoiceBox(L"palette", &Settings::palette, kPaletteLabels, IDC_PALETTE)
        .Policy(L"Colour",
                L"The rain's palette. Custom uses the colour of the Custom colour policy, or the user's "
                L"own."),
    PickedColour(L"customColor", &Settings::customColor, IDC_CUSTOM_COLOUR,
                 EnabledWhen(&Settings::palette, GF_PALETTE_CUSTOM))
        .Policy(L"Custom colour",
                L"The hue of the Custom palette, as the number 0xRRGGBB written in decimal (red times "
                L"65536, plus green times 256, plus blue)."),
    UnitSlider(L"glyphSize", &Settings::glyphSize, IDC_GLYPH_SIZE)
        .Policy(L"Glyph size", L"The glyphs' size, from half (0) through as designed (50) to double (100)."),
    ChoiceBox(L"frameRate", &Settings::frameRate, kFrameRateLabels, IDC_FRAME_RATE)
        .Policy(L"Frame rate", L"How many frames a second are drawn."),
    Switch(L"powerSaverOnBattery", &Settings::powerSaverOnBattery, IDC_POWER_SAVER)
        .Policy(L"At most 30 frames a second on battery",
                L"On battery or with battery saver on, at most 30 frames a second are drawn, whatever the "
                L"frame rate."),
    TextBox(L"customGlyphs", &Settings::customGlyphs, GF_CUSTOM_GLYPHS_MAX_UNITS, IDC_CUSTOM_GLYPHS,
            EnabledWhen(&Settings::encoding, GF_ENCODING_CUSTOM))
        .Policy(L"Custom glyphs", L"The characters the Custom glyph set rains, each one glyph."),
    ChoiceBox(L"clock", &Settings::clock, kClockLabels, IDC_CLOCK)
        .Policy(L"Clock", L"The time, or the time and the date, over the rain, in the user's own formats."),
    TextBox(L"message", &Settings::message, GF_MESSAGE_MAX_UNITS, IDC_MESSAGE)
        .Policy(L"Your message", L"Words shown over the rain, under the clock or on their own, up to three lines."),
    CountBox(L"blankAfterMinutes", &Settings::blankAfterMinutes, GF_BLANK_AFTER_MAX_MINUTES, kBlankAfterOffered,
             MinutesLabel, IDC_BLANK_AFTER)
        .Policy(L"Turn the screen black after",
                L"The minutes after which the saver shows black and draws nothing more; 0 never."),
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

// Every row names its policy: the templates would otherwise offer a setting without a title.
constexpr bool EveryRowHasPolicyText()
{
    for (const SettingsField& field : kSettingsFields)
        if (field.policyTitle == nullptr || field.policyHelp == nullptr)
            return false;
    return true;
}
static_assert(EveryRowHasPolicyText(), "a row of kSettingsFields has no .Policy(title, help)");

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
