// settings_rules.cpp - value names, acceptance and clamping of stored settings (see settings_rules.h).
#include "settings_rules.h"

#include <cmath>
#include <cstring>

#include "monitor_choice.h"

const StoredDoubleField kStoredDoubleFields[3] = {
    {L"density", &Settings::density},
    {L"speed", &Settings::speed},
    {L"bloomIntensity", &Settings::bloomIntensity},
};

const StoredInt32Field kStoredInt32Fields[12] = {
    {L"encoding", &Settings::encoding},   {L"fog", &Settings::fog},
    {L"waves", &Settings::waves},         {L"panning", &Settings::panning},
    {L"textured", &Settings::textured},   {L"wireframe", &Settings::wireframe},
    {L"showFPS", &Settings::showFPS},     {L"bloom", &Settings::bloom},
    {L"hdr", &Settings::hdr},
    {L"monitors", &Settings::monitors},
    {L"palette", &Settings::palette},
    {L"customColor", &Settings::customColor},
};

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
    for (const StoredDoubleField& entry : kStoredDoubleFields)
        ApplyStoredDouble(query(entry.name, sizeof(double)), settings.*entry.field);
    for (const StoredInt32Field& entry : kStoredInt32Fields)
        ApplyStoredInt32(query(entry.name, sizeof(int32_t)), settings.*entry.field);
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
    settings.density = ClampUnit(settings.density);
    settings.speed = ClampUnit(settings.speed);
    settings.bloomIntensity = ClampUnit(settings.bloomIntensity);
    if (settings.encoding < 0 || settings.encoding >= GF_ENCODING_COUNT)
        settings.encoding = GF_ENCODING_MATRIX;
    if (settings.monitors < 0 || settings.monitors >= kMonitorChoiceCount)
        settings.monitors = kMonitorsEachOwnRain;
    if (settings.palette < 0 || settings.palette >= GF_PALETTE_COUNT)
        settings.palette = GF_PALETTE_GREEN;
    settings.customColor &= 0x00FFFFFF;
    return settings;
}
