// settings_fields.h - every field of Settings in one table, in the order the store reads and writes
// them: the registry value's name, how it is stored, the range a loaded value is brought into and
// the dialog control that shows it. The store, the dialog and the tests take the list from here;
// the defaults stay the record's own (a default-constructed Settings).
// Pure: no Windows header, so the native tests read the same table.
#pragma once

#include <cstdint>

#include "core/settings.h"
#include "monitor_choice.h"
#include "resources/resource.h"

// How a field is stored: a double as REG_BINARY of 8 raw little-endian bytes, a 32-bit integer as
// REG_DWORD, a text as REG_SZ (UTF-16, zero-terminated).
enum class FieldKind { Double, Int32, Text };

// A text field of Settings: UTF-16 code units, zero-terminated.
using SettingsText = uint16_t[GF_CUSTOM_GLYPHS_UNITS];

// The range a loaded value is brought into.
enum class FieldRange {
    Any,    // kept as stored (the switches: 0 is off, any other value on)
    Unit,   // a double pinned into [0, 1]
    Choice, // 0 .. choiceCount - 1; any other value becomes 0
    Rgb,    // only the 0x00RRGGBB bits are kept
};

// The dialog control that shows a field. The custom colour has none: the dialog keeps it while the
// colour picker is closed.
enum class FieldControl { None, Slider, CheckBox, ComboBox, Edit };

struct SettingsField {
    const wchar_t* name;        // the registry value's name
    FieldKind kind;
    double Settings::*real;     // FieldKind::Double, else null
    int32_t Settings::*integer; // FieldKind::Int32, else null
    SettingsText Settings::*text; // FieldKind::Text, else null
    FieldRange range;
    int32_t choiceCount;        // FieldRange::Choice only
    FieldControl control;
    int controlId;              // IDC_* of the control, 0 with FieldControl::None
};

constexpr SettingsField UnitSlider(const wchar_t* name, double Settings::*field, int controlId)
{
    return {name, FieldKind::Double, field, nullptr, nullptr, FieldRange::Unit, 0, FieldControl::Slider, controlId};
}
constexpr SettingsField ChoiceBox(const wchar_t* name, int32_t Settings::*field, int32_t choiceCount,
                                  int controlId)
{
    return {name, FieldKind::Int32, nullptr, field, nullptr, FieldRange::Choice, choiceCount,
            FieldControl::ComboBox, controlId};
}
constexpr SettingsField Switch(const wchar_t* name, int32_t Settings::*field, int controlId)
{
    return {name, FieldKind::Int32, nullptr, field, nullptr, FieldRange::Any, 0, FieldControl::CheckBox, controlId};
}
constexpr SettingsField RgbColour(const wchar_t* name, int32_t Settings::*field)
{
    return {name, FieldKind::Int32, nullptr, field, nullptr, FieldRange::Rgb, 0, FieldControl::None, 0};
}
constexpr SettingsField TextBox(const wchar_t* name, SettingsText Settings::*field, int controlId)
{
    return {name, FieldKind::Text, nullptr, nullptr, field, FieldRange::Any, 0, FieldControl::Edit, controlId};
}

inline constexpr SettingsField kSettingsFields[] = {
    UnitSlider(L"density", &Settings::density, IDC_DENSITY),
    UnitSlider(L"speed", &Settings::speed, IDC_SPEED),
    UnitSlider(L"bloomIntensity", &Settings::bloomIntensity, IDC_BLOOM_INTENSITY),
    ChoiceBox(L"encoding", &Settings::encoding, GF_ENCODING_COUNT, IDC_ENCODING),
    Switch(L"fog", &Settings::fog, IDC_FOG),
    Switch(L"waves", &Settings::waves, IDC_WAVES),
    Switch(L"panning", &Settings::panning, IDC_PANNING),
    Switch(L"textured", &Settings::textured, IDC_TEXTURED),
    Switch(L"wireframe", &Settings::wireframe, IDC_WIREFRAME),
    Switch(L"showFPS", &Settings::showFPS, IDC_SHOWFPS),
    Switch(L"bloom", &Settings::bloom, IDC_BLOOM),
    Switch(L"hdr", &Settings::hdr, IDC_HDR),
    ChoiceBox(L"monitors", &Settings::monitors, kMonitorChoiceCount, IDC_MONITORS),
    ChoiceBox(L"palette", &Settings::palette, GF_PALETTE_COUNT, IDC_PALETTE),
    RgbColour(L"customColor", &Settings::customColor),
    UnitSlider(L"glyphSize", &Settings::glyphSize, IDC_GLYPH_SIZE),
    ChoiceBox(L"frameRate", &Settings::frameRate, GF_FRAME_RATE_COUNT, IDC_FRAME_RATE),
    Switch(L"powerSaverOnBattery", &Settings::powerSaverOnBattery, IDC_POWER_SAVER),
    TextBox(L"customGlyphs", &Settings::customGlyphs, IDC_CUSTOM_GLYPHS),
};
