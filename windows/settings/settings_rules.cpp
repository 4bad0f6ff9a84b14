// settings_rules.cpp - acceptance and clamping of stored settings (see settings_rules.h).
#include "settings_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "log/log_format.h"
#include "log/log_lines.h"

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

namespace {

std::string RegistryTypeName(uint32_t type)
{
    static const char* const kNames[] = {
        "REG_NONE", "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD", "REG_DWORD_BIG_ENDIAN",
        "REG_LINK", "REG_MULTI_SZ", "REG_RESOURCE_LIST", "REG_FULL_RESOURCE_DESCRIPTOR",
        "REG_RESOURCE_REQUIREMENTS_LIST", "REG_QWORD",
    };
    if (type < std::size(kNames))
        return kNames[type];
    return FormatLogText(LOG_SETTINGS_UNNAMED_TYPE, type);
}

} // namespace

StoredText ReadStoredText(const wchar_t* name, const RawValueQuery& query, std::string& logLine)
{
    StoredText stored;
    std::vector<unsigned char> buffer(sizeof(SettingsText));
    for (int attempt = 0; attempt < kTextReadAttempts; ++attempt) {
        const RawAnswer answer = query(buffer.data(), static_cast<uint32_t>(buffer.size()));
        switch (answer.status) {
        case RawAnswer::Status::Missing:
            return stored;
        case RawAnswer::Status::Failed:
            logLine = FormatLogText(LOG_SETTINGS_TEXT_UNREADABLE, Utf8FromWide(name).c_str(), answer.error);
            return stored;
        case RawAnswer::Status::Read:
            stored.read = true;
            stored.type = answer.type;
            buffer.resize(std::min<std::size_t>(answer.size, buffer.size()));
            stored.bytes = std::move(buffer);
            return stored;
        case RawAnswer::Status::MoreData:
            break;
        }
        if (answer.type != kStoredTextType) {
            stored.read = true; // its type is refused whatever it holds
            stored.type = answer.type;
            return stored;
        }
        if (answer.size > kTextReadLimitBytes) {
            logLine = FormatLogText(LOG_SETTINGS_TEXT_TOO_LARGE, Utf8FromWide(name).c_str(), answer.size,
                                    kTextReadLimitBytes);
            return stored;
        }
        // A size no larger than the buffer cannot be true of a value that did not fit it.
        buffer.resize(std::max<std::size_t>(answer.size, buffer.size() + 2));
    }
    logLine = FormatLogText(LOG_SETTINGS_TEXT_GROWING, Utf8FromWide(name).c_str());
    return stored;
}

std::size_t TextUnitsKept(const uint16_t* units, std::size_t length, std::size_t maxUnits)
{
    if (length <= maxUnits)
        return length;
    if (maxUnits == 0)
        return 0;
    // The last kept unit may not be the first half of a pair whose second half is cut off.
    const uint16_t last = units[maxUnits - 1];
    const uint16_t next = units[maxUnits];
    const bool splitsAPair = last >= 0xD800 && last <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF;
    return splitsAPair ? maxUnits - 1 : maxUnits;
}

TextLoad ApplyStoredText(const StoredText& stored, SettingsText& field, std::size_t maxUnits)
{
    TextLoad load;
    load.maxUnits = maxUnits;
    if (!stored.read)
        return load;
    load.type = stored.type;
    if (stored.type != kStoredTextType) {
        load.outcome = TextLoad::Outcome::WrongType;
        return load;
    }
    // Whole units only; the registry promises neither a terminating zero nor an even byte count.
    const std::size_t wholeUnits = stored.bytes.size() / sizeof(uint16_t);
    std::vector<uint16_t> units(wholeUnits);
    if (wholeUnits > 0)
        std::memcpy(units.data(), stored.bytes.data(), wholeUnits * sizeof(uint16_t));
    std::size_t length = 0;
    while (length < wholeUnits && units[length] != 0)
        ++length;

    load.storedUnits = length;
    load.keptUnits = TextUnitsKept(units.data(), length, maxUnits);
    load.outcome = load.keptUnits == length ? TextLoad::Outcome::Taken : TextLoad::Outcome::Shortened;
    std::memset(field, 0, sizeof(SettingsText));
    if (load.keptUnits > 0)
        std::memcpy(field, units.data(), load.keptUnits * sizeof(uint16_t));
    return load;
}

std::string TextLoadLogLine(const wchar_t* name, const TextLoad& load)
{
    const std::string shownName = Utf8FromWide(name);
    switch (load.outcome) {
    case TextLoad::Outcome::KeptDefault:
    case TextLoad::Outcome::Taken:
        break;
    case TextLoad::Outcome::WrongType:
        return FormatLogText(LOG_SETTINGS_TEXT_WRONG_TYPE, shownName.c_str(), RegistryTypeName(load.type).c_str());
    case TextLoad::Outcome::Shortened:
        return FormatLogText(LOG_SETTINGS_TEXT_SHORTENED, shownName.c_str(), load.storedUnits,
                             load.maxUnits, load.keptUnits);
    }
    return "";
}

std::vector<uint16_t> StoredTextOf(const SettingsText& field, std::size_t maxUnits)
{
    std::size_t length = 0;
    while (length < std::size(field) && field[length] != 0)
        ++length;
    std::vector<uint16_t> units(field, field + TextUnitsKept(field, length, maxUnits));
    units.push_back(0);
    return units;
}

Settings DecodeStoredSettings(const StoredValueQuery& query, const StoredTextQuery& textQuery,
                              const DecodeLog& log)
{
    Settings settings;
    for (const SettingsField& field : kSettingsFields) {
        if (field.kind == FieldKind::Text) {
            const TextLoad load = ApplyStoredText(textQuery(field.name), settings.*field.text, static_cast<std::size_t>(field.maxUnits));
            const std::string line = TextLoadLogLine(field.name, load);
            if (!line.empty() && log)
                log(line);
            continue;
        }
        const StoredValue stored = query(field.name, StoredSizeOf(field));
        if (field.kind == FieldKind::Double)
            ApplyStoredDouble(stored, settings.*field.real);
        else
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
        case FieldRange::Count:
            settings.*field.integer = std::clamp(settings.*field.integer, 0, field.maximum);
            break;
        }
    }
    return settings;
}
