// settings_rules.cpp - acceptance and clamping of stored settings (see settings_rules.h).
#include "settings_rules.h"

#include <cmath>
#include <cstring>

// An unknown choice falls back to the first: the Matrix glyphs, green, each monitor its own rain,
// up to 60 frames a second.
static_assert(GF_ENCODING_MATRIX == 0 && GF_PALETTE_GREEN == 0 && kMonitorsEachOwnRain == 0 &&
                  GF_FRAME_RATE_UP_TO_60 == 0,
              "the first choice of every combo box is value 0");

void ApplyStoredDouble(const StoredValue& stored, double& field)
{
    if (!stored.read || stored.type != kStoredBinaryType || stored.size != sizeof(double))
        return;
    double value;
    std::memcpy(&value, stored.bytes, sizeof value);
    if (std::isnan(value))
        return;
    field = value;
}

void ApplyStoredInt32(const StoredValue& stored, int32_t& field)
{
    if (!stored.read || stored.type != kStoredDwordType || stored.size != sizeof(int32_t))
        return;
    std::memcpy(&field, stored.bytes, sizeof field);
}

Settings DecodeStoredSettings(const StoredValueQuery& query)
{
    Settings settings;
    for (const SettingsField& field : kSettingsFields) {
        const StoredValue stored = query(field.name, StoredSizeOf(field));
        if (field.kind == FieldKind::Double)
            ApplyStoredDouble(stored, settings.*field.real);
        else if (field.kind == FieldKind::Int32)
            ApplyStoredInt32(stored, settings.*field.integer);
    }
    return ClampSettings(settings);
}

namespace {

double ClampUnit(double value)
{
    if (value < 0.0)
        return 0.0;
    if (value > 1.0)
        return 1.0;
    return value;
}

} // namespace

Settings ClampSettings(Settings settings)
{
    for (const SettingsField& field : kSettingsFields) {
        switch (field.range) {
        case FieldRange::Any:
            break;
        case FieldRange::Unit:
            settings.*field.real = ClampUnit(settings.*field.real);
            break;
        case FieldRange::Choice: {
            int32_t& value = settings.*field.integer;
            if (value < 0 || value >= field.choiceCount)
                value = 0;
            break;
        }
        case FieldRange::Rgb:
            settings.*field.integer &= 0x00FFFFFF;
            break;
        }
    }
    return settings;
}
